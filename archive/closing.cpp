// Closing a period, in one write transaction: a register archiving meanwhile commits wholly before
// or after it, so each sale falls in exactly one period.
#include "archive/closing.h"

#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/open.h"
#include "archive/wall_clock.h"
#include "inventory/convert.h"

namespace arc {
namespace fs = std::filesystem;

Closed close_lane(const fs::path& dir, std::chrono::milliseconds busy) {
  Closed closed;
  const fs::path file = dir / kArchiveFile;
  struct stat folder;
  if (stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    closed.why = "no such folder";
    return closed;
  }
  if (read_header(file) != Header::sqlite) {
    closed.why = "no sale archived yet: nothing to close";
    return closed;
  }
  // A closing run by another user than the register must not be the one to make the WAL and
  // shared memory, which the register could then not write.
  struct stat db_st, side;
  if (stat(file.c_str(), &db_st) == 0 && db_st.st_uid != geteuid() &&
      lstat((file.string() + "-wal").c_str(), &side) != 0) {
    closed.why =
        "SALES.DB has no WAL yet and belongs to another user: close it as that user, or "
        "after the register's next sale";
    return closed;
  }
  Db db;
  int rc = open_writer(db, file, busy);
  if (rc != SQLITE_OK) {
    closed.why = db.message();
    return closed;
  }
  rc = db.exec("BEGIN IMMEDIATE");
  if (primary(rc) == SQLITE_BUSY) {
    closed.outcome = Closed::Outcome::busy;
    closed.why = "a register has held the archive for more than " +
                 std::to_string(busy.count() / 1000) + " s; nothing closed";
    return closed;
  }
  if (rc != SQLITE_OK) {
    closed.why = db.message();
    return closed;
  }
  std::int64_t version = 0;
  switch (check_schema(db, &version)) {
    case Schema::current:
      break;
    case Schema::version1:
      closed.why =
          "an archive of version 1: the register brings it to version 2 at its next "
          "sale; close after it";
      return closed;
    case Schema::newer:
      closed.why = "SALES.DB was written by a newer Quintavo (version " + std::to_string(version) +
                   "); this program does not write it";
      return closed;
    default:
      closed.why = "SALES.DB is not a Quintavo sales archive";
      return closed;
  }
  LaneReport lane;
  if (!lane_figures(db, PeriodSpec{}, lane, nullptr)) {
    closed.why = db.message();
    return closed;
  }
  std::int64_t grand = 0;
  {
    Stmt q(db, "SELECT grand_total_cents FROM closings ORDER BY closing DESC LIMIT 1");
    rc = q.step();
    if (rc == SQLITE_ROW)
      grand = q.integer(0);
    else if (rc != SQLITE_DONE)
      return closed.why = db.message(), closed;
  }
  const Figures& f = lane.figures;
  const std::time_t now = wall_now();
  Stmt insert(db,
              "INSERT INTO closings(closing, closed_at, utc_offset, zone, first_sale, last_sale,"
              " sales, totalled, items, takings_cents, not_totalled, not_totalled_items,"
              " not_totalled_cents, grand_total_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
              " ?9, ?10, ?11, ?12, ?13, ?14)");
  closed.number = lane.closing + 1;
  insert.bind(1, closed.number)
      .bind(2, static_cast<std::int64_t>(now))
      .bind(3, std::int64_t{utc_offset_at(now)})
      .bind(4, zone_id())
      .bind(5, f.first_sale)
      .bind(6, f.last_sale)
      .bind(7, f.sales)
      .bind(8, f.totalled)
      .bind(9, f.items)
      .bind(10, f.takings)
      .bind(11, f.not_totalled)
      .bind(12, f.not_totalled_items)
      .bind(13, f.not_totalled_cents)
      .bind(14, inv::add_cents(grand, f.takings));
  if ((rc = insert.step()) != SQLITE_DONE || (rc = db.exec("COMMIT")) != SQLITE_OK) {
    closed.why = db.message();
    closed.number = 0;
    return closed;
  }
  closed.outcome = Closed::Outcome::closed;
  return closed;
}

}  // namespace arc
