// The archive's tables, shared by the register that writes them and the owner's report.
#pragma once

namespace arc {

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

}  // namespace arc
