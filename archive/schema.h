// The archive's tables, shared by the register that writes them and the owner's tools that read
// them. An archive is accepted only when its schema is exactly this one (see open.h).
#pragma once

#include <string>

#include "archive/archive.h"

namespace arc {

// Version 1: the sales and their items. Its text is what version-1 archives hold in their schema,
// to the byte: never edit it. (A sale's identity is now "sale:" and its mark where it has one.)
inline constexpr char kSchema[] = R"sql(
CREATE TABLE sales(
  sale         INTEGER PRIMARY KEY,         -- the sale's number in this archive
  identity     TEXT NOT NULL UNIQUE,        -- SHA-256 of the journal : inode : mtime
  last_item_at TEXT NOT NULL,               -- the journal's modification time, ISO 8601
  archived_at  TEXT NOT NULL,               -- ISO 8601 with the UTC offset
  lane         TEXT NOT NULL,               -- the register's folder name
  items        INTEGER NOT NULL,
  total_cents  INTEGER NOT NULL,            -- summed as the total screen sums it
  total_shown  INTEGER NOT NULL CHECK (total_shown IN (0, 1)),
  source       TEXT NOT NULL,               -- TEMP.DAT or the set-aside journal's name
  journal      BLOB NOT NULL                -- the journal's bytes as they were
);
-- The reports read a day's sales from this index alone.
CREATE INDEX sales_by_time ON sales(last_item_at, total_shown, items, total_cents);
CREATE TABLE items(
  sale         INTEGER NOT NULL REFERENCES sales(sale),
  position     INTEGER NOT NULL,            -- 1 for the first record
  number       TEXT NOT NULL,               -- item number, columns 1-3
  description  TEXT NOT NULL,               -- columns 4-54, UTF-8, blanks trimmed
  price_cents  INTEGER NOT NULL,            -- as the total reads it
  record       BLOB NOT NULL,               -- the record's line as it was
  PRIMARY KEY (sale, position)
) WITHOUT ROWID;
)sql";

// The header's marks of an archive of this program's, set when one is made.
inline const std::string kArchiveMarks = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                         "; PRAGMA user_version=" + std::to_string(kSchemaVersion);

// Version 2 adds each sale's instant and trading period, and the closings. A version-1 archive
// is brought to version 2 by running this, and filling sale_times from the sales, in one
// transaction.
inline constexpr char kSchemaV2[] = R"sql(
CREATE TABLE sale_times(
  sale         INTEGER PRIMARY KEY REFERENCES sales(sale),
  at           INTEGER NOT NULL,            -- the last item's time, Unix seconds (UTC)
  utc_offset   INTEGER NOT NULL,            -- the register's offset from UTC then, seconds
  period       INTEGER NOT NULL,            -- the closing that counts it: 1 + closings before it
  sold_before  INTEGER                      -- taken in after closing N, sold before it: N
);
CREATE INDEX sale_times_by_at ON sale_times(at);
CREATE INDEX sale_times_by_period ON sale_times(period, sale);
CREATE TABLE closings(
  closing            INTEGER PRIMARY KEY,   -- 1, 2, 3 ... never reused
  closed_at          INTEGER NOT NULL,      -- Unix seconds (UTC)
  utc_offset         INTEGER NOT NULL,
  zone               TEXT NOT NULL,         -- the time zone its report was printed in
  first_sale         INTEGER NOT NULL,      -- 0 when the period had no sale
  last_sale          INTEGER NOT NULL,
  sales              INTEGER NOT NULL,
  totalled           INTEGER NOT NULL,
  items              INTEGER NOT NULL,      -- of the totalled sales
  takings_cents      INTEGER NOT NULL,
  not_totalled       INTEGER NOT NULL,
  not_totalled_items INTEGER NOT NULL,
  not_totalled_cents INTEGER NOT NULL,
  grand_total_cents  INTEGER NOT NULL       -- takings of every closing so far, never reset
);
)sql";

// A version-1 sale's row of sale_times: its instant and offset from its local time text, and the
// first period. The upgrade to version 2 stores these; a reader of a version-1 archive views them.
inline constexpr char kVersion1Times[] = R"sql(
  SELECT sale, CAST(strftime('%s', last_item_at) AS INTEGER) AS at,
         (CASE substr(last_item_at, 20, 1) WHEN '-' THEN -1 ELSE 1 END) *
           (CAST(substr(last_item_at, 21, 2) AS INTEGER) * 3600 +
            CAST(substr(last_item_at, 24, 2) AS INTEGER) * 60) AS utc_offset,
         1 AS period, NULL AS sold_before
  FROM main.sales)sql";
inline const std::string kUpgradeV2 =
    std::string("INSERT INTO sale_times(sale, at, utc_offset, period, sold_before)") +
    kVersion1Times;

// A new archive: both versions' tables and the header's marks, run in one transaction.
inline const std::string kNewArchive = std::string(kSchema) + kSchemaV2 + kArchiveMarks;

}  // namespace arc
