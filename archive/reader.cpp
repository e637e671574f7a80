// The owner's hold on one lane's archive.
#include "archive/reader.h"

#include <sys/stat.h>

#include <cstring>

#include "archive/archive.h"
#include "archive/open.h"
#include "archive/schema.h"

namespace arc {
namespace fs = std::filesystem;
namespace {

// A version-1 archive read as a version-2 one, in this connection's memory only: every sale in
// the first period, its instant taken from its local time text.
const std::string kVersion1Views =
    std::string("CREATE TEMP VIEW sale_times AS") + kVersion1Times +
    ";\nCREATE TEMP TABLE closings(closing INTEGER PRIMARY KEY, closed_at, utc_offset, zone,"
    " first_sale, last_sale, sales, totalled, items, takings_cents, not_totalled,"
    " not_totalled_items, not_totalled_cents, grand_total_cents);";

}  // namespace

// Goes from the plain header check to the connection, the transaction and the schema check, and
// returns ok only after all of them. Any SQLite failure on the way falls through to the end, where
// is_damage separates a damaged archive from one that can't be read. The transaction is left open
// on success, because the later queries depend on it.
Reader::Opened Reader::open(const fs::path& dir, std::string& why) {
  const fs::path file = dir / kArchiveFile;
  int error = 0;
  switch (read_header(file, &error)) {
    case Header::missing:
    case Header::empty:
      why = "no sale archived yet";
      return Opened::no_archive;
    case Header::not_file:
      why = "SALES.DB is not a regular file; the register does not archive into it";
      return Opened::not_a_file;
    case Header::unreadable:
      why = std::string("SALES.DB cannot be read: ") + std::strerror(error);
      return Opened::unreadable;
    case Header::other:
      why =
          "SALES.DB is damaged (not a database); the register keeps it aside and begins a new "
          "archive at its next sale";
      return Opened::damaged;
    case Header::sqlite:
      break;
  }
  file_ = file;
  // A WAL-mode archive is read through its WAL and shared memory, both of which the register
  // keeps; where there is no WAL, no writer has the archive open, and the file alone is whole.
  struct stat st;
  // Any directory entry with the WAL's name counts, even a link, since lstat doesn't follow it.
  // The choice is made once, before the open, and wal_appeared tests it again later.
  immutable_ = lstat((file.string() + "-wal").c_str(), &st) != 0;
  int rc = open_for_reading(db_, file, !immutable_);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db_.get(), 2000);
    // Must come before BEGIN, as SQLite refuses to change temp_store inside a transaction. It also
    // keeps the version-1 view and table below out of temporary files.
    rc = db_.exec("PRAGMA temp_store=MEMORY");
  }
  // A plain BEGIN takes no snapshot yet; the first read does, which is the one in check_schema.
  // The schema that was checked is therefore the one the later queries see.
  if (rc == SQLITE_OK) rc = db_.exec("BEGIN");
  std::int64_t version = 0;
  if (rc == SQLITE_OK) {
    switch (check_schema(db_, &version)) {
      case Schema::current:
        return Opened::ok;
      case Schema::version1:
        // The TEMP names give a version-1 file the sale_times and closings that the queries
        // expect, so those need no second form. The closings table stays empty, which makes the
        // last closing 0.
        if (db_.exec(kVersion1Views.c_str()) == SQLITE_OK) return Opened::ok;
        break;
      case Schema::empty:
        why = "no sale archived yet";
        return Opened::no_archive;
      case Schema::foreign:
        why = "SALES.DB is not a Quintavo sales archive; nothing in it is read";
        return Opened::foreign;
      case Schema::tampered:
        why =
            "SALES.DB holds tables, triggers or views the register did not write; nothing in "
            "it is read, and the register sets its sales aside";
        return Opened::foreign;
      case Schema::newer:
        why = "SALES.DB was written by a newer Quintavo (archive version " +
              std::to_string(version) + "; this program reads up to " +
              std::to_string(kSchemaVersion) + ")";
        return Opened::newer;
      case Schema::error:
        break;
    }
    // check_schema tells only that it failed, so the code is fetched from the connection to tell
    // damage from other errors.
    rc = sqlite3_errcode(db_.get());
  }
  if (is_damage(rc)) {
    why = "SALES.DB is damaged (" + db_.message() +
          "); the register keeps it aside and begins a new archive at its next sale";
    return Opened::damaged;
  }
  why = "SALES.DB cannot be read: " + db_.message();
  return Opened::unreadable;
}

// Ask after the queries, not before: true means that a writer may have changed the file while it
// was read without locks, and the results should be read again from a new Reader. A Reader that
// began with a WAL gets false.
bool Reader::wal_appeared() const {
  struct stat st;
  return immutable_ && lstat((file_.string() + "-wal").c_str(), &st) == 0;
}

// A number with no sale is no error: the result is true with `found` false and `row` untouched.
// The join asks for a sale_times row too, so a sale without one isn't found either.
bool Reader::sale(std::int64_t number, SaleRow& row, bool& found) {
  Stmt q(db_,
         "SELECT s.sale, s.last_item_at, s.archived_at, s.lane, s.source, s.items, s.total_cents,"
         " s.total_shown, t.at, t.utc_offset, t.period"
         " FROM sales s JOIN sale_times t ON t.sale = s.sale WHERE s.sale = ?1");
  q.bind(1, number);
  const int rc = q.step();
  found = rc == SQLITE_ROW;
  if (found)
    row = {q.integer(0), q.text(1),
           q.text(2),    q.text(3),
           q.text(4),    q.integer(5),
           q.integer(6), q.integer(7) != 0,
           q.integer(8), static_cast<std::int32_t>(q.integer(9)),
           q.integer(10)};
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Rows are handed over as they are read, so `each` may have been called several times before a
// false result.
bool Reader::items(std::int64_t sale, const std::function<void(const ItemLine&)>& each) {
  Stmt q(db_, kSaleItems);
  q.bind(1, sale);
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) each({q.integer(0), q.text(1), q.text(2), q.integer(3)});
  return rc == SQLITE_DONE;
}

bool Reader::journal(std::int64_t sale, std::string& bytes) {
  Stmt q(db_, "SELECT length(journal), journal FROM sales WHERE sale = ?1");
  q.bind(1, sale);
  // The length is tested before the blob is copied into `bytes`. False thus covers a sale that
  // isn't there and a journal over the bound as well as a query error.
  if (q.step() != SQLITE_ROW || q.integer(0) > kMaxJournalBytes) return false;
  bytes = q.blob(1);
  return true;
}

}  // namespace arc
