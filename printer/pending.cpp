// RECEIPTS.DB: made in one transaction, checked by its application id before use.
#include "printer/pending.h"

#include <sys/stat.h>

#include <ctime>
#include <vector>

#include "archive/journal_copy.h"
#include "archive/open.h"
#include "archive/wall_clock.h"

namespace prn {
namespace {

constexpr int kApplicationId = 0x51565250;  // "QVRP"

constexpr char kSchema[] = R"sql(
CREATE TABLE pending(
  id        INTEGER PRIMARY KEY AUTOINCREMENT,  -- never reused: the order they are printed in
  sale      INTEGER NOT NULL,                   -- the sale's number in SALES.DB beside
  copy      INTEGER NOT NULL CHECK (copy IN (0, 1)),
  queued_at TEXT NOT NULL                       -- ISO 8601 with the UTC offset
);
-- The sender's runs: the last sale handed over to it, when the run began and whether it ended
-- cleanly. A run killed between a sale's end and its keeping left that sale out: the next run
-- takes in the totalled sales after the last one handed over that the killed run rang up.
CREATE TABLE run(
  one          INTEGER PRIMARY KEY CHECK (one = 1),
  last_handed  INTEGER NOT NULL,
  started      INTEGER NOT NULL,             -- Unix seconds
  clean        INTEGER NOT NULL CHECK (clean IN (0, 1))
);
CREATE TABLE drawer(
  id      INTEGER PRIMARY KEY,
  instant INTEGER NOT NULL,                        -- Unix seconds
  at      TEXT NOT NULL,                           -- ISO 8601 with the UTC offset
  sent    INTEGER NOT NULL CHECK (sent IN (0, 1))  -- 0: the printer was not reached
);
)sql";

bool ours(arc::Db& db, bool& empty) {
  arc::Stmt app(db, "PRAGMA application_id");
  if (app.step() != SQLITE_ROW) return false;
  const std::int64_t id = app.integer(0);
  arc::Stmt tables(db, "SELECT count(*) FROM sqlite_schema");
  if (tables.step() != SQLITE_ROW) return false;
  empty = id == 0 && tables.integer(0) == 0;
  return empty || id == kApplicationId;
}

}  // namespace

bool Pending::open(const std::filesystem::path& dir, std::string& why) {
  const std::string file = (dir / kPendingFile).string();
  const auto fail = [&](std::string text) {
    why = file + text;
    db_.exec("ROLLBACK");
    db_.close();
    return false;
  };
  if (db_.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                         SQLITE_OPEN_NOMUTEX) != SQLITE_OK ||
      arc::harden(db_) != SQLITE_OK || sqlite3_busy_timeout(db_.get(), 2000) != SQLITE_OK)
    return fail(": " + db_.message());
  // The WAL and shared memory stay when the register closes, so the owner's report never has to
  // make them (and leave them as another user's).
  int persist = 1;
  sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  // Made whole or not at all, by one writer: another opening the new file meanwhile waits.
  bool empty = false;
  if (db_.exec("BEGIN IMMEDIATE") != SQLITE_OK) return fail(": " + db_.message());
  if (!ours(db_, empty)) return fail(" is not the register's file of pending receipts");
  const std::string make =
      std::string(kSchema) + "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
  if ((empty && db_.exec(make.c_str()) != SQLITE_OK) || db_.exec("COMMIT") != SQLITE_OK)
    return fail(": " + db_.message());
  if (db_.exec("PRAGMA journal_mode=WAL") != SQLITE_OK ||
      db_.exec("PRAGMA synchronous=FULL") != SQLITE_OK)
    return fail(": " + db_.message());
  return true;
}

bool Pending::open_to_read(const std::filesystem::path& dir, std::string& why) {
  why.clear();
  const std::filesystem::path file = dir / kPendingFile;
  switch (arc::read_header(file)) {
    case arc::Header::missing:
    case arc::Header::empty:
      return false;  // nothing to tell
    case arc::Header::sqlite:
      break;
    default:
      why = file.string() + " is not the register's file of pending receipts";
      return false;
  }
  // Read through the WAL and shared memory the register keeps, or, with no WAL (no writer has
  // the file open), as an immutable file: either way nothing is made in the lane folder.
  struct stat st;
  const bool wal = lstat((file.string() + "-wal").c_str(), &st) == 0;
  bool empty = false;
  if (arc::open_for_reading(db_, file, wal, SQLITE_OPEN_NOFOLLOW) != SQLITE_OK ||
      sqlite3_busy_timeout(db_.get(), 2000) != SQLITE_OK || !ours(db_, empty)) {
    why = file.string() + " is not the register's file of pending receipts";
    return false;
  }
  return !empty;  // made and not yet filled: nothing to tell
}

bool Pending::add(std::int64_t sale, bool copy) {
  if (db_.exec("BEGIN IMMEDIATE") != SQLITE_OK) return false;
  arc::Stmt s(db_, "INSERT INTO pending(sale, copy, queued_at) VALUES (?, ?, ?)");
  arc::Stmt r(db_, "UPDATE run SET last_handed = max(last_handed, ?)");
  if (s.bind(1, sale).bind(2, copy ? 1 : 0).bind(3, arc::iso_local(arc::wall_now())).step() !=
          SQLITE_DONE ||
      r.bind(1, sale).step() != SQLITE_DONE || db_.exec("COMMIT") != SQLITE_OK) {
    db_.exec("ROLLBACK");
    return false;
  }
  return true;
}

bool Pending::start_run(std::int64_t now, Run& previous) {
  previous = {};
  arc::Stmt q(db_, "SELECT last_handed, started, clean FROM run");
  const int rc = q.step();
  if (rc == SQLITE_ROW) {
    previous = {true, q.integer(0), q.integer(1), q.integer(2) != 0};
  } else if (rc != SQLITE_DONE) {
    return false;
  }
  arc::Stmt w(db_,
              "INSERT INTO run(one, last_handed, started, clean) VALUES (1, ?, ?, 0) "
              "ON CONFLICT(one) DO UPDATE SET started = excluded.started, clean = 0");
  return w.bind(1, previous.last_handed).bind(2, now).step() == SQLITE_DONE;
}

bool Pending::end_run() {
  return db_.exec("UPDATE run SET clean = 1") == SQLITE_OK;
}

bool Pending::oldest(PendingReceipt& out, bool& any) {
  arc::Stmt s(db_, "SELECT id, sale, copy FROM pending ORDER BY id LIMIT 1");
  const int rc = s.step();
  any = rc == SQLITE_ROW;
  if (any) out = {s.integer(0), s.integer(1), s.integer(2) != 0};
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool Pending::printed(std::int64_t id) {
  arc::Stmt s(db_, "DELETE FROM pending WHERE id = ?");
  return s.bind(1, id).step() == SQLITE_DONE;
}

bool Pending::mark_copy(std::int64_t id) {
  arc::Stmt s(db_, "UPDATE pending SET copy = 1 WHERE id = ?");
  return s.bind(1, id).step() == SQLITE_DONE;
}

bool Pending::count(std::int64_t& out) {
  arc::Stmt s(db_, "SELECT count(*) FROM pending");
  if (s.step() != SQLITE_ROW) return false;
  out = s.integer(0);
  return true;
}

bool Pending::drawer(bool sent) {
  const std::time_t now = arc::wall_now();
  arc::Stmt s(db_, "INSERT INTO drawer(instant, at, sent) VALUES (?, ?, ?)");
  return s.bind(1, std::int64_t{now}).bind(2, arc::iso_local(now)).bind(3, sent ? 1 : 0).step() ==
         SQLITE_DONE;
}

bool Pending::notes(std::int64_t from, std::int64_t to, PrinterNotes& out) {
  out = {};
  arc::Stmt p(db_, "SELECT count(*), min(sale) FROM pending");
  if (p.step() != SQLITE_ROW) return false;
  out.pending = p.integer(0);
  out.oldest_sale = p.integer(1);
  arc::Stmt d(db_,
              "SELECT coalesce(sum(sent), 0), count(*) - coalesce(sum(sent), 0) FROM drawer "
              "WHERE instant >= ? AND instant < ?");
  if (d.bind(1, from).bind(2, to).step() != SQLITE_ROW) return false;
  out.drawer_opened = d.integer(0);
  out.drawer_missed = d.integer(1);
  return true;
}

std::vector<std::string> printer_notes(const std::filesystem::path& dir, std::int64_t from,
                                       std::int64_t to) {
  Pending p;
  std::string why;
  PrinterNotes n;
  if (!p.open_to_read(dir, why)) {
    if (why.empty()) return {};  // no printer has been used here
    return {"Receipts: " + why};
  }
  if (!p.notes(from, to, n)) return {"Receipts: " + p.error()};
  std::vector<std::string> lines;
  if (n.pending > 0)
    lines.push_back("Receipts not yet printed: " + std::to_string(n.pending) +
                    " (the oldest for sale " + std::to_string(n.oldest_sale) + ")");
  if (n.drawer_opened > 0 || n.drawer_missed > 0)
    lines.push_back("Drawer opened at the total: " + std::to_string(n.drawer_opened) +
                    (n.drawer_missed > 0
                         ? " (" + std::to_string(n.drawer_missed) + " not, the printer unreached)"
                         : std::string()));
  return lines;
}

}  // namespace prn
