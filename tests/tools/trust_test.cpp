// An archive that trusts nothing it did not write, and readers that never stop the register: a
// planted trigger or view, a version-1 file, a newer one, a damaged archive with its WAL, a
// journal that comes back after a power cut, an oversized journal, another user's report, a
// read-only spell, a closing held off by a writer, a backup taken while sales are archived.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "archive/closing.h"
#include "archive/schema.h"
#include "archive/sqlite.h"
#include "inventory/journal.h"
#include "tests/support/root.h"
#include "tests/tools/sales_fixture.h"

namespace qv {
namespace {

std::string sql(const fs::path& db, const std::string& statement) {
  arc::Db h;
  if (h.open(db, SQLITE_OPEN_READWRITE) != SQLITE_OK) return "";
  arc::Stmt st(h, statement.c_str());
  if (st.prepared() != SQLITE_OK) return "<error: " + h.message() + ">";
  std::string out;
  while (st.step() == SQLITE_ROW) {
    if (!out.empty()) out += "|";
    out += st.text(0);
  }
  return out;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Trust, OnlyTheArchiveItWroteIsUsed) {
  struct Case {
    const char* name;
    const char* plant;
    const char* says;  // in the register's reason and the report's refusal
  } cases[] = {
      {"a trigger that drops every sale",
       "CREATE TRIGGER g BEFORE INSERT ON sales BEGIN SELECT RAISE(IGNORE); END",
       "tables, triggers or views"},
      {"a trigger that cuts prices",
       "CREATE TRIGGER p AFTER INSERT ON items BEGIN UPDATE items SET price_cents = "
       "price_cents * 9 / 10; END",
       "tables, triggers or views"},
      {"a view in place of a table",
       "DROP TABLE sale_times; CREATE VIEW sale_times AS WITH RECURSIVE n(x) AS (SELECT 1 UNION "
       "ALL SELECT x + 1 FROM n) SELECT x AS sale, x AS at, 0 AS utc_offset, 1 AS period, NULL "
       "AS sold_before FROM n",
       "tables, triggers or views"},
      {"an index of its own", "CREATE INDEX mine ON items(description)",
       "tables, triggers or views"},
      {"a newer version", "PRAGMA user_version = 3", "newer"},
  };
  for (const auto& c : cases) {
    Day day;
    day.sale(kMilk, "2026-12-20 09:15", true);
    const fs::path db = day.dir / "SALES.DB";
    ASSERT_EQ(sql(db, c.plant), "") << c.name;
    std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kEggs;
    const arc::Result r = arc::archive_journal(day.dir);
    EXPECT_EQ(r.outcome, arc::Result::Outcome::set_aside) << c.name;
    EXPECT_NE(r.why.find(c.says), std::string::npos) << c.name << ": " << r.why;
    EXPECT_EQ(sql(db, "SELECT count(*) FROM items"), "1") << c.name << ": nothing written";
    const Ran report = sales("report " + day.dir.string(), true);
    EXPECT_EQ(report.status, 2) << c.name;
    EXPECT_NE(report.out.find(c.says), std::string::npos) << c.name << ": " << report.out;
  }
}

// A version-1 archive as the register of that version left it: read by the tools as it is,
// without a byte of the folder changed; brought to version 2 by the register's next sale.
TEST(Trust, AVersionOneArchiveIsReadAndUpgraded) {
  const Zone utc("UTC");  // the register's next sale keeps its zone's offset, 0 below
  Day day;
  const fs::path db = day.dir / "SALES.DB";
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, arc::kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "PRAGMA application_id = 1364611905; PRAGMA user_version = 1;"
                           "INSERT INTO sales VALUES (1, 'x:1:2', '2026-12-20T09:15:00+01:00',"
                           " '2026-12-20T09:20:00+01:00', 'front', 1, 389, 1, 'TEMP.DAT', x'00');"
                           "INSERT INTO items VALUES (1, 1, '001', 'Whole milk, 1 gallon', 389,"
                           " x'00')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  const auto before = names_in(day.dir);
  const Ran old = sales("report --day 2026-12-20 " + day.dir.string());
  EXPECT_EQ(old.status, 0) << old.out;
  EXPECT_NE(old.out.find("  001  Whole milk, 1 gallon"), std::string::npos) << old.out;
  EXPECT_NE(old.out.find("\n  08        1        3.89"), std::string::npos)
      << "09:15 at UTC+01:00 is 08:15 UTC" << old.out;
  EXPECT_EQ(names_in(day.dir), before) << "a reader makes no file";

  day.sale(kEggs, "2026-12-20 10:00", true);
  EXPECT_EQ(sql(db, "PRAGMA user_version"), "2");
  EXPECT_EQ(sql(db,
                "SELECT sale || ' ' || at || ' ' || utc_offset || ' ' || period FROM "
                "sale_times ORDER BY sale"),
            "1 1797754500 3600 1|2 1797760800 0 1");
  const Ran now = sales("report --day 2026-12-20 " + day.dir.string());
  EXPECT_NE(now.out.find("Takings                                  8.48"), std::string::npos)
      << now.out;
}

TEST(Trust, ADamagedArchiveGoesAsideWithItsWal) {
  Day day;
  day.sale(kMilk, "2026-12-20 09:15", true);
  std::ofstream(day.dir / "SALES.DB-wal", std::ios::binary) << "committed sales, perhaps";
  std::fstream(day.dir / "SALES.DB", std::ios::binary | std::ios::in | std::ios::out) << "junk";
  day.sale(kEggs, "2026-12-20 09:20", true);
  std::string kept;
  for (const std::string& name : names_in(day.dir))
    if (name.starts_with("SALES.DB.corrupt-")) kept = name;
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(fs::is_directory(day.dir / kept));
  EXPECT_EQ(names_in(day.dir / kept),
            (std::vector<std::string>{"SALES.DB", "SALES.DB-shm", "SALES.DB-wal"}));
  EXPECT_EQ(sql(day.dir / "SALES.DB", "SELECT count(*) FROM sales"), "1");

  // A WAL left without its database (a cut between the moves) never meets the new one.
  fs::remove(day.dir / "SALES.DB");
  std::ofstream(day.dir / "SALES.DB-wal", std::ios::binary) << "a stray";
  day.sale(kBread, "2026-12-20 09:25", true);
  EXPECT_EQ(sql(day.dir / "SALES.DB", "SELECT count(*) FROM sales"), "1");
  std::size_t strays = 0;
  for (const std::string& name : names_in(day.dir))
    if (name.starts_with("SALES.DB.corrupt-") && fs::exists(day.dir / name / "SALES.DB-wal"))
      ++strays;
  EXPECT_EQ(strays, 2u);
}

// After a power cut a journal may come back whole (its records were synced) but with another
// modification time; its sale's mark still names it, and it is not archived twice.
TEST(Trust, AJournalThatComesBackIsNotArchivedTwice) {
  Day day;
  ASSERT_TRUE(inv::mark_new_sale(day.dir));
  std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kMilk + kEggs;
  ASSERT_TRUE(inv::mark_total_shown(day.dir));
  const arc::Result first = arc::archive_journal(day.dir);
  ASSERT_EQ(first.outcome, arc::Result::Outcome::archived);
  EXPECT_TRUE(first.totalled);
  const timespec times[2] = {{1, 0}, {1, 0}};
  utimensat(AT_FDCWD, (day.dir / "TEMP.DAT").c_str(), times, 0);
  const arc::Result again = arc::archive_journal(day.dir);
  EXPECT_EQ(again.sales_added, 0);
  EXPECT_EQ(again.sale, first.sale);
  // An item after the total undoes the mark without writing it again.
  std::ofstream(day.dir / "TEMP.DAT", std::ios::binary | std::ios::app) << kBread;
  EXPECT_FALSE(inv::read_mark(day.dir).totalled(
      static_cast<std::int64_t>(fs::file_size(day.dir / "TEMP.DAT"))));
  // A new sale: cleared, a new mark; a journal of no record is never a sale.
  ASSERT_TRUE(arc::start_new_sale(day.dir));
  EXPECT_FALSE(fs::exists(day.dir / "TEMP.DAT"));
  EXPECT_NE(inv::read_mark(day.dir).sale, "");
  std::ofstream(day.dir / "UNSOLD-20261220T120000Z-1-TOTALLED.DAT", std::ios::binary);
  EXPECT_EQ(arc::archive_journal(day.dir).outcome, arc::Result::Outcome::nothing);
  EXPECT_FALSE(fs::exists(day.dir / "UNSOLD-20261220T120000Z-1-TOTALLED.DAT"));
  EXPECT_EQ(sql(day.dir / "SALES.DB", "SELECT count(*) FROM sales"), "1");
}

// A journal too large for one sale is set aside and named, never read into memory: a sparse
// 4 GiB one under a 2 GiB address-space limit.
TEST(Trust, AHugeJournalIsSetAsideUnread) {
  Day day;
  day.sale(kMilk, "2026-12-20 09:15", true);
  { std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kEggs; }
  fs::resize_file(day.dir / "TEMP.DAT", std::uintmax_t{4} << 30);
  const pid_t child = fork();
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    const arc::Result r = arc::archive_journal(day.dir);
    _exit(r.outcome == arc::Result::Outcome::set_aside &&
                  r.why.find("larger than one sale may be") != std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const Ran report = sales("report " + day.dir.string());
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.out.find("too large or unreadable"), std::string::npos) << report.out;
}

// The causes that kept the register from archiving, each mended: its next sale takes every
// set-aside journal in.
TEST(Trust, ReadersAndSpellsNeverStopLaterSales) {
  QV_NEEDS_ROOT("runs the report as another user (nobody)");
  Day day;
  day.sale(kMilk, "2026-12-20 09:15", true);
  const fs::path db = day.dir / "SALES.DB";
  // Another user's report: the folder and archive readable to it, nothing left of it there.
  fs::permissions(day.root.path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(day.dir, fs::perms::owner_all | fs::perms::others_all);
  fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const auto before = names_in(day.dir);
  EXPECT_EQ(
      std::system(("setpriv --reuid 65534 --regid 65534 --clear-groups " +
                   std::string(QUINTAVO_SALES) + " report " + day.dir.string() + " >/dev/null")
                      .c_str()),
      0);
  EXPECT_EQ(names_in(day.dir), before) << "the other user's report made or moved no file";
  day.sale(kEggs, "2026-12-20 09:20", true);

  // A read-only spell, played by a cashier of its own (root writes whatever the mode says): the
  // sale is set aside, the -shm made meanwhile takes the archive's mode; once the archive is
  // writable again the next sale takes the set-aside one in.
  // Closed last by a program that keeps no WAL: checkpointed, the -wal and -shm gone.
  arc::release_archive();
  sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_FALSE(fs::exists(day.dir / "SALES.DB-wal"));
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + day.dir.string()).c_str()), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(9);
    chmod(db.c_str(), 0444);
    std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kBread;
    if (arc::archive_journal(day.dir).outcome != arc::Result::Outcome::set_aside) _exit(1);
    chmod(db.c_str(), 0644);
    std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kQuoted;
    const arc::Result r = arc::archive_journal(day.dir);
    _exit(r.outcome == arc::Result::Outcome::archived && r.taken_in == 1 ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  EXPECT_EQ(sql(db, "SELECT count(*) FROM sales"), "4");
}

TEST(Trust, AClosingWaitsForNoWriterForever) {
  Day front("front"), back("back");
  front.sale(kMilk, "2026-12-20 09:15", true);
  back.sale(kEggs, "2026-12-20 09:15", true);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((front.dir / "SALES.DB").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const arc::Closed held = arc::close_lane(front.dir, std::chrono::milliseconds(100));
  EXPECT_EQ(held.outcome, arc::Closed::Outcome::busy);
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(arc::close_lane(back.dir).number, 1);
  EXPECT_EQ(arc::close_lane(front.dir).number, 1);
  EXPECT_EQ(arc::close_lane(front.dir).number, 2);
}

TEST(Trust, ABackupWhileSalesAreArchived) {
  Day day;
  day.sale(kMilk, "2026-12-20 09:00", true);
  testing::ScratchDir dest;
  std::thread register_([&] {
    for (int i = 0; i < 100; ++i) {
      std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kEggs << i << "\r\n";
      arc::archive_journal(day.dir);
      fs::remove(day.dir / "TEMP.DAT");
    }
  });
  std::vector<Ran> backups;
  for (int i = 0; i < 3; ++i) {
    backups.push_back(sales("backup " + dest.path().string() + " " + day.dir.string(), true));
    // A new name each second: the next backup begins in a second after the one this one ended in.
    for (const std::time_t ended = std::time(nullptr); std::time(nullptr) == ended;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  register_.join();
  for (const Ran& b : backups) EXPECT_EQ(b.status, 0) << b.out;
  std::size_t copies = 0;
  for (const std::string& name : names_in(dest.path())) {
    ++copies;
    const fs::path copy = dest.path() / name;
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
    EXPECT_EQ(sql(copy, "PRAGMA integrity_check"), "ok") << name;
    // Restored in place of the lane's archive, the tools read it.
    testing::ScratchDir lane;
    fs::copy_file(copy, lane.path() / "SALES.DB");
    EXPECT_EQ(sales("report --all " + lane.path().string()).status, 0) << name;
  }
  EXPECT_EQ(copies, 3u);
  const Ran again = sales("backup " + dest.path().string() + "/nowhere " + day.dir.string(), true);
  EXPECT_EQ(again.status, 2) << again.out;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Every figure of one report is read from one snapshot: with sales committed all along, the
// takings, the items' amounts and the hours' amounts always agree.
TEST(Trust, OneReportIsOneSnapshot) {
  Day day;
  day.sale(kMilk, "2026-12-20 09:00", true);
  std::atomic<bool> stop{false};
  std::thread register_([&] {
    for (int i = 0; !stop; ++i) {
      std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kEggs << kBread << i << "\r\n";
      arc::Options shown;
      shown.total_shown = true;
      arc::archive_journal(day.dir, shown);
      fs::remove(day.dir / "TEMP.DAT");
    }
  });
  for (int n = 0; n < 200; ++n) {
    const arc::Report r = arc::compute_report({day.dir.string()}, arc::PeriodSpec{});
    std::int64_t items = 0, hours = 0;
    for (const arc::ItemSold& i : r.items) items += i.cents;
    for (const arc::HourFigures& h : r.hours) hours += h.cents;
    ASSERT_EQ(r.shop.takings, items) << n;
    ASSERT_EQ(r.shop.takings, hours) << n;
  }
  stop = true;
  register_.join();
}

// Set-aside journals: taken in oldest name first, and a new one never replaces a file of its
// name.
TEST(Trust, SetAsideJournalsInOrderNeverOverwritten) {
  Day day;
  std::ofstream(day.dir / "UNSOLD-20261220T100000Z-2.DAT", std::ios::binary) << kBread;
  std::ofstream(day.dir / "UNSOLD-20261220T090000Z-1.DAT", std::ios::binary) << kMilk;
  std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kEggs;
  ASSERT_EQ(arc::archive_journal(day.dir).taken_in, 2);
  EXPECT_EQ(sql(day.dir / "SALES.DB",
                "SELECT group_concat(source, ' ') FROM (SELECT source FROM "
                "sales ORDER BY sale)"),
            "UNSOLD-20261220T090000Z-1.DAT UNSOLD-20261220T100000Z-2.DAT TEMP.DAT");
  // The archive unusable: the name the first set-aside would take is already there.
  fs::remove(day.dir / "TEMP.DAT");
  fs::rename(day.dir / "SALES.DB", day.dir / "kept.db");
  fs::create_directory(day.dir / "SALES.DB");
  std::vector<std::string> before;
  for (int i = 0; i < 2; ++i) {
    std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kQuoted << i << "\r\n";
    const arc::Result r = arc::archive_journal(day.dir);
    ASSERT_EQ(r.outcome, arc::Result::Outcome::set_aside);
    before.push_back(r.set_aside);
  }
  EXPECT_NE(before[0], before[1]);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NE(read_all(day.dir / before[i]).find("\r\n" + std::to_string(i) + "\r\n"),
              std::string::npos)
        << before[i];
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A folder the register may not write (its files it may): the journal is emptied, not deleted,
// and the old sale's mark with it, so the next sale's items are never taken for the old sale's.
TEST(Trust, AJournalEmptiedInPlaceLosesItsOldMark) {
  QV_NEEDS_ROOT("plays a cashier (nobody) in a folder of root's it may not write");
  Day day;
  ASSERT_TRUE(inv::mark_new_sale(day.dir));
  std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kMilk;
  ASSERT_EQ(arc::archive_journal(day.dir).sales_added, 1);
  ASSERT_EQ(std::system(("chown 65534:65534 " + day.dir.string() + "/*").c_str()), 0);
  fs::permissions(day.root.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(day.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = fork();
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(9);
    arc::Result why;
    if (!arc::start_new_sale(day.dir, &why)) {
      std::fprintf(stderr, "%d %s\n", static_cast<int>(why.outcome), why.why.c_str());
      _exit(1);
    }
    if (fs::file_size(day.dir / "TEMP.DAT") != 0) _exit(2);
    std::ofstream(day.dir / "TEMP.DAT", std::ios::binary | std::ios::app) << kEggs;
    _exit(arc::archive_journal(day.dir).sales_added == 1 ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  EXPECT_EQ(sql(day.dir / "SALES.DB", "SELECT count(*) FROM sales"), "2");
}

}  // namespace
}  // namespace qv
