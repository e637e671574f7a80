// The sales archive: what a sale becomes in SALES.DB, what happens when the archive cannot be
// written, and a crash between the commit and the clearing of the journal.
#include "archive/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "archive/journal_copy.h"
#include "archive/wall_clock.h"
#include "sale/screens.h"
#include "tests/support/harness.h"
#include "tests/support/root.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using arc::Result;
using testing::item_line;
using Outcome = arc::Result::Outcome;

// One value from SALES.DB in `dir`, through the owner's own route (a read-only connection).
std::string query(const fs::path& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "<no archive>";
  if (sqlite3_open_v2((dir / "SALES.DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    out = "<error>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      out.clear();
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!out.empty()) out += "|";
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
        if (p) out.append(p, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// `text` laid out as `pattern`: '#' a digit, '+' a sign, anything else itself.
bool shaped(const std::string& text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i], p = pattern[i];
    if (p == '#' ? (c < '0' || c > '9') : p == '+' ? (c != '+' && c != '-') : c != p) return false;
  }
  return true;
}

std::string sales_count(const fs::path& dir) {
  return query(dir, "SELECT count(*) FROM sales");
}

std::string journal_of(int items) {
  std::string out;
  for (int n = 1; n <= items; ++n) out += item_line(n % 1000, "Item " + std::to_string(n), 100 + n);
  return out;
}

std::vector<std::string> set_aside_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (arc::is_set_aside(e.path().filename().string())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The total as the total screen computes it, from the journal in the harness's folder.
std::int64_t screen_total(testing::Harness& h) {
  h.backend.type("k");
  done(h.reg);
  return h.reg.total;
}

TEST(Archive, ASaleIsKeptAsTheTotalScreenReadsIt) {
  const std::string line = item_line(7, "Plain line", 250);
  const std::string long_price =
      "008 Eleven-character price" + std::string(27, ' ') + "00000001234\r\n";
  struct Case {
    const char* name;
    std::string journal;
    std::size_t items;
    std::string records;  // the record lines, joined
  } cases[] = {
      {"well-formed lines", journal_of(3), 3, journal_of(3)},
      {"a short line", "001 Milk\r\n" + line, 2, "001 Milk\r\n" + line},
      {"a last line without its line end", line + "009 No line end 77", 2,
       line + "009 No line end 77"},
      {"an 11-character price field", long_price + line, 2, long_price + line},
      {"a Ctrl-Z ends the journal", line + "\x1a" + line, 1, line},
      {"NUL bytes", std::string("010 Nul\0here", 12) + std::string(42, ' ') + "399\r\n" + line, 2,
       std::string("010 Nul\0here", 12) + std::string(42, ' ') + "399\r\n" + line},
      {"lines of carriage returns alone", "\r\r\n" + line + "\r", 2, "\r\r\n" + line},
      {"10,000 records", journal_of(10000), 10000, journal_of(10000)},
      // Rows go in groups while a whole group is left in the slice, the rest one by one.
      {"a slice of groups, then a group and one alone", journal_of(273), 273, journal_of(273)},
      {"two groups and three alone", journal_of(35), 35, journal_of(35)},
  };
  for (const auto& c : cases) {
    testing::Harness h;
    h.dir.write("TEMP.DAT", c.journal);
    const std::int64_t total = screen_total(h);
    const Result r = arc::archive_journal(h.dir.path());
    EXPECT_EQ(r.outcome, Outcome::archived) << c.name;
    const fs::path d = h.dir.path();
    EXPECT_EQ(query(d, "SELECT items || ' ' || total_cents FROM sales"),
              std::to_string(c.items) + " " + std::to_string(total))
        << c.name;
    EXPECT_EQ(query(d, "SELECT count(*) || ' ' || sum(price_cents) FROM items"),
              std::to_string(c.items) + " " + std::to_string(total))
        << c.name;
    EXPECT_EQ(query(d, "SELECT journal FROM sales"), c.journal) << c.name;
    EXPECT_EQ(query(d,
                    "SELECT group_concat(record, '') FROM (SELECT record FROM items "
                    "ORDER BY position)"),
              c.records)
        << c.name;
    EXPECT_EQ(h.dir.read("TEMP.DAT"), c.journal) << c.name << ": the caller clears it";
  }
}

TEST(Archive, OneSaleRow) {
  testing::Shop shop(item_line(1, "Whole milk, 1 gallon", 389) +
                     item_line(2, "Large brown eggs, dozen", 459));
  // Two items and the total; a new sale of one item left without it; a third new sale.
  const std::string keys =
      "13"
      "11\rk"
      "12\rk"
      "2k"
      "33"
      "12\rk"
      "33"
      "3130";
  ASSERT_TRUE(shop.run_keys(keys));
  const fs::path d = shop.dir.path();
  EXPECT_EQ(query(d,
                  "SELECT sale || ' ' || items || ' ' || total_cents || ' ' || total_shown || "
                  "' ' || source FROM sales ORDER BY sale"),
            "1 2 848 1 TEMP.DAT|2 1 459 0 TEMP.DAT");
  EXPECT_EQ(query(d,
                  "SELECT number || '/' || description || '/' || price_cents FROM items "
                  "WHERE sale = 1 ORDER BY position"),
            "001/Whole milk, 1 gallon/389|002/Large brown eggs, dozen/459");
  EXPECT_EQ(query(d, "SELECT lane FROM sales WHERE sale = 1"), d.filename().string());
  for (const char* column : {"last_item_at", "archived_at"})
    EXPECT_TRUE(shaped(query(d, std::string("SELECT ") + column + " FROM sales LIMIT 1"),
                       "####-##-##T##:##:##+##:##"))
        << column;
  EXPECT_FALSE(shop.dir.exists("TEMP.DAT"));
}

TEST(Archive, SumsBeyondTheRangeOfCentsAreHeldAtItsEnd) {
  testing::ScratchDir dir;
  const std::string huge =
      "001 Hand-made record" + std::string(34, ' ') + "99999999999999999999\r\n";
  for (int sale = 0; sale < 2; ++sale) {
    dir.write("TEMP.DAT", huge + huge);
    arc::Options shown;
    shown.total_shown = true;
    EXPECT_EQ(arc::archive_journal(dir.path(), shown).outcome, Outcome::archived);
    fs::remove(dir.path() / "TEMP.DAT");
  }
  EXPECT_EQ(query(dir.path(), "SELECT total_cents FROM sales"),
            "9223372036854775807|9223372036854775807");
}

TEST(Archive, NothingToKeep) {
  struct Case {
    const char* name;
    const char* journal;  // nullptr: none
  } cases[] = {{"no journal", nullptr},
               {"an empty journal", ""},
               {"a Ctrl-Z first",
                "\x1a"
                "001"}};
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    if (c.journal) dir.write("TEMP.DAT", c.journal);
    EXPECT_EQ(arc::archive_journal(dir.path()).outcome, Outcome::nothing) << c.name;
    EXPECT_FALSE(dir.exists("SALES.DB")) << c.name;
  }
}

// A link or anything else that is not a regular file at TEMP.DAT is neither read through nor
// moved, and the new sale does not start.
TEST(Archive, AJournalThatIsNoFileIsLeftAlone) {
  struct Case {
    const char* name;
    void (*make)(const testing::ScratchDir&);
  } cases[] = {
      {"a link to a journal",
       [](const testing::ScratchDir& d) {
         d.write("ELSEWHERE", journal_of(2));
         fs::create_symlink("ELSEWHERE", d.path() / "TEMP.DAT");
       }},
      {"a dangling link",
       [](const testing::ScratchDir& d) { fs::create_symlink("nowhere", d.path() / "TEMP.DAT"); }},
      {"a folder",
       [](const testing::ScratchDir& d) { fs::create_directory(d.path() / "TEMP.DAT"); }},
      {"a FIFO",
       [](const testing::ScratchDir& d) { mkfifo((d.path() / "TEMP.DAT").c_str(), 0600); }},
  };
  for (const auto& c : cases) {
    testing::Shop shop(item_line(1, "Whole milk, 1 gallon", 389));
    c.make(shop.dir);
    const auto before = fs::symlink_status(shop.dir.path() / "TEMP.DAT").type();
    int status = -1;
    ASSERT_TRUE(shop.run_keys("13", &status)) << c.name;
    EXPECT_EQ(status, 4) << c.name;
    EXPECT_NE(testing::screen_text(shop.screen()).find("Please refer to error 104"),
              std::string::npos)
        << c.name;
    EXPECT_EQ(fs::symlink_status(shop.dir.path() / "TEMP.DAT").type(), before) << c.name;
    EXPECT_TRUE(set_aside_in(shop.dir.path()).empty()) << c.name;
    EXPECT_FALSE(shop.dir.exists("SALES.DB")) << c.name;
  }
}

// Fills `dir` with an archive of `sales` sales of 100 items.
void archive_sales(const fs::path& dir, int sales) {
  for (int i = 0; i < sales; ++i) {
    std::ofstream(dir / "TEMP.DAT", std::ios::binary) << journal_of(100) << i << "\r\n";
    ASSERT_EQ(arc::archive_journal(dir).outcome, Outcome::archived);
    fs::remove(dir / "TEMP.DAT");
  }
}

TEST(Archive, AnArchiveThatCannotBeWrittenSetsTheSaleAside) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path&);
    bool damaged;  // kept aside and a new archive begun, the sale in it
  } cases[] = {
      {"SALES.DB a folder", [](const fs::path& d) { fs::create_directory(d / "SALES.DB"); }, false},
      {"SALES.DB a link",
       [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         archive_sales(d / "elsewhere", 1);
         fs::create_symlink("elsewhere/SALES.DB", d / "SALES.DB");
       },
       false},
      {"SALES.DB truncated to half",
       [](const fs::path& d) {
         archive_sales(d, 20);
         // Every page in the database file itself, none left in the WAL alone.
         arc::release_archive();
         sqlite3* db = nullptr;
         sqlite3_open((d / "SALES.DB").c_str(), &db);
         sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         fs::resize_file(d / "SALES.DB", fs::file_size(d / "SALES.DB") / 2);
       },
       true},
      {"SALES.DB garbage",
       [](const fs::path& d) {
         std::ofstream(d / "SALES.DB", std::ios::binary) << std::string(8192, '\x5a');
       },
       true},
      {"SALES.DB another program's database",
       [](const fs::path& d) {
         sqlite3* db = nullptr;
         sqlite3_open((d / "SALES.DB").c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE notes(x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       true},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    const fs::path d = dir.path();
    c.spoil(d);
    const std::string before = fs::is_regular_file(d / "SALES.DB") ? dir.read("SALES.DB") : "";
    const std::string journal = journal_of(3);
    dir.write("TEMP.DAT", journal);
    arc::Options shown;
    shown.total_shown = true;
    const Result r = [&] {
      const arc::StandingClock clock(1797759662);  // 2026-12-20 09:41:02 UTC: the names' stamp
      return arc::archive_journal(d, shown);
    }();
    if (c.damaged) {
      EXPECT_EQ(r.outcome, Outcome::archived) << c.name;
      ASSERT_FALSE(r.corrupt_kept.empty()) << c.name;
      EXPECT_EQ(r.corrupt_kept, "SALES.DB.corrupt-20261220T094102Z") << c.name;
      EXPECT_TRUE(dir.read(r.corrupt_kept + "/SALES.DB") == before) << c.name << ": kept as it was";
      EXPECT_TRUE(query(d, "SELECT journal FROM sales") == journal) << c.name;
      continue;
    }
    EXPECT_EQ(r.outcome, Outcome::set_aside) << c.name;
    EXPECT_FALSE(dir.exists("TEMP.DAT")) << c.name;
    ASSERT_EQ(set_aside_in(d), std::vector<std::string>{r.set_aside}) << c.name;
    EXPECT_EQ(r.set_aside, "UNSOLD-20261220T094102Z-1-TOTALLED.DAT") << c.name;
    EXPECT_TRUE(dir.read(r.set_aside) == journal) << c.name;

    // Once the archive can be written, the next sale takes the set-aside one in first.
    fs::remove_all(d / "SALES.DB");
    dir.write("TEMP.DAT", journal_of(1));
    const Result next = arc::archive_journal(d);
    EXPECT_EQ(next.outcome, Outcome::archived) << c.name;
    EXPECT_EQ(next.taken_in, 1) << c.name;
    EXPECT_TRUE(set_aside_in(d).empty()) << c.name;
    EXPECT_EQ(query(d,
                    "SELECT items || ' ' || total_shown || ' ' || source FROM sales ORDER BY "
                    "sale"),
              "3 1 " + r.set_aside + "|1 0 TEMP.DAT")
        << c.name;
  }
}

TEST(Archive, AnotherWriterHoldingTheArchiveForMoreThanASecond) {
  testing::ScratchDir dir;
  archive_sales(dir.path(), 1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "SALES.DB").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  dir.write("TEMP.DAT", journal_of(2));
  const Result r = arc::archive_journal(dir.path());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.outcome, Outcome::set_aside);
  EXPECT_EQ(set_aside_in(dir.path()).size(), 1u);
  EXPECT_EQ(sales_count(dir.path()), "1");
}

// A writer that holds the archive alone for a moment (a lane whose folder takes no side file
// runs so) is waited for from the first statement, as long as the busy time allows.
TEST(Archive, AWriterHoldingTheArchiveAloneIsWaitedFor) {
  testing::ScratchDir dir;
  archive_sales(dir.path(), 1);
  arc::release_archive();  // the register's kept connection would keep the other from it
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "SALES.DB").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_close(other);
  });
  dir.write("TEMP.DAT", journal_of(2));
  arc::Options o;
  o.busy = std::chrono::seconds(60);  // far past the hold, however busy the machine
  const Result r = arc::archive_journal(dir.path(), o);
  release.join();
  EXPECT_EQ(r.outcome, Outcome::archived) << r.why;
  EXPECT_EQ(sales_count(dir.path()), "2");
}

// As an ordinary user (root runs it as nobody): a read-only archive, or a journal the register
// may not read, sets the sale aside.
TEST(Archive, ReadOnlyArchiveOrUnreadableJournal) {
  struct Case {
    const char* name;
    mode_t archive, journal;
  } cases[] = {
      {"SALES.DB read-only", 0444, 0666},
      {"TEMP.DAT unreadable", 0666, 0000},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    archive_sales(dir.path(), 1);
    dir.write("TEMP.DAT", journal_of(2));
    chmod((dir.path() / "TEMP.DAT").c_str(), c.journal);
    chmod((dir.path() / "SALES.DB").c_str(), c.archive);
    chmod(dir.path().c_str(), 0777);
    EXPECT_EXIT(
        {
          if (geteuid() == 0 && setuid(65534) != 0) std::exit(3);
          std::exit(arc::archive_journal(dir.path()).outcome == Outcome::set_aside ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
    EXPECT_EQ(sales_count(dir.path()), "1") << c.name;
    EXPECT_FALSE(dir.exists("TEMP.DAT")) << c.name;
  }
}

// Another user's -wal may hold that user's sales: root, who could write it, leaves it as it is
// (its owner, its bytes) and sets the sale aside, as any user who may not write it does; the
// next sale after it is mended takes the journal in.
TEST(Archive, RootLeavesAnotherUsersWalAlone) {
  QV_NEEDS_ROOT("gives the -wal to another user (nobody)");
  testing::ScratchDir dir;
  archive_sales(dir.path(), 2);
  arc::release_archive();  // the WAL stays, holding the sales' commits
  const fs::path wal = dir.path() / "SALES.DB-wal";
  const std::string bytes = dir.read("SALES.DB-wal");
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(chown(wal.c_str(), 65534, 65534), 0);
  dir.write("TEMP.DAT", journal_of(2));
  const Result r = arc::archive_journal(dir.path());
  arc::release_archive();
  EXPECT_EQ(r.outcome, Outcome::set_aside) << r.why;
  EXPECT_EQ(r.why,
            "SALES.DB-wal belongs to another user (uid 65534) and the register may not "
            "write it");
  struct stat st {};
  ASSERT_EQ(lstat(wal.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_TRUE(dir.read("SALES.DB-wal") == bytes);
  EXPECT_FALSE(dir.exists("TEMP.DAT"));
  ASSERT_EQ(set_aside_in(dir.path()), std::vector<std::string>{r.set_aside});
  EXPECT_TRUE(dir.read(r.set_aside) == journal_of(2));

  ASSERT_EQ(chown(wal.c_str(), 0, 0), 0);
  dir.write("TEMP.DAT", journal_of(3));
  const Result mended = arc::archive_journal(dir.path());
  arc::release_archive();
  EXPECT_EQ(mended.outcome, Outcome::archived) << mended.why;
  EXPECT_EQ(mended.taken_in, 1);
  EXPECT_EQ(sales_count(dir.path()), "4");
  EXPECT_TRUE(set_aside_in(dir.path()).empty());
}

// A folder where nothing can be made, its archive and journal writable: the sale stays in
// TEMP.DAT.
TEST(Archive, AReadOnlyFolderKeepsTheSale) {
  QV_NEEDS_ROOT("mounts the lane folder read-only, as no one may write it");
  testing::ScratchDir dir;
  archive_sales(dir.path(), 1);
  arc::release_archive();  // the child opens the archive as a register starts, in the mount
  dir.write("TEMP.DAT", journal_of(2));
  EXPECT_EXIT(
      {
        testing::read_only_folder(dir.path(), {dir.path() / "TEMP.DAT", dir.path() / "SALES.DB"});
        std::exit(arc::archive_journal(dir.path()).outcome == Outcome::kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(sales_count(dir.path()), "1");
  EXPECT_TRUE(dir.exists("TEMP.DAT"));
}

TEST(Archive, AFullDiskSetsTheSaleAside) {
  for (const bool ignored : {true, false}) {
    testing::ScratchDir dir;
    dir.write("TEMP.DAT", journal_of(100));
    EXPECT_EXIT(
        {
          signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
          rlimit limit;
          limit.rlim_cur = limit.rlim_max = 16 * 1024;
          setrlimit(RLIMIT_FSIZE, &limit);
          const bool aside = arc::archive_journal(dir.path()).outcome == Outcome::set_aside;
          struct sigaction now {};
          sigaction(SIGXFSZ, nullptr, &now);
          std::exit(aside && now.sa_handler == (ignored ? SIG_IGN : SIG_DFL) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (ignored ? "SIGXFSZ ignored" : "SIGXFSZ not ignored");
    // What the full disk left of the archive does not stand in the way of the next sale.
    dir.write("TEMP.DAT", journal_of(1));
    EXPECT_EQ(arc::archive_journal(dir.path()).outcome, Outcome::archived);
    EXPECT_EQ(sales_count(dir.path()), "2");
    EXPECT_TRUE(set_aside_in(dir.path()).empty());
  }
}

// Killed after the commit, before any journal is cleared: the next new sale only clears.
TEST(Archive, KilledBetweenTheCommitAndTheClearing) {
  for (const bool with_set_aside : {false, true}) {
    testing::Shop shop(item_line(1, "Whole milk, 1 gallon", 389));
    const fs::path d = shop.dir.path();
    if (with_set_aside) shop.dir.write("UNSOLD-20261220T091500Z-1.DAT", journal_of(4));
    shop.dir.write("TEMP.DAT", journal_of(3));
    arc::Options die;
    die.after_commit = [] { raise(SIGKILL); };
    EXPECT_EXIT(arc::archive_journal(d, die), ::testing::KilledBySignal(SIGKILL), "");
    const std::string committed = with_set_aside ? "2" : "1";
    EXPECT_EQ(sales_count(d), committed);
    EXPECT_EQ(shop.journal(), journal_of(3)) << "still in TEMP.DAT too";

    ASSERT_TRUE(
        shop.run_keys("13"
                      "3130"));  // the register again: a new sale, and out
    EXPECT_EQ(sales_count(d), committed) << "nothing archived twice";
    EXPECT_FALSE(shop.dir.exists("TEMP.DAT"));
    EXPECT_TRUE(set_aside_in(d).empty());
  }
}

TEST(Archive, TwoRegistersInTwoFoldersAtOnce) {
  testing::ScratchDir a, b;
  std::vector<pid_t> children;
  for (const fs::path& d : {a.path(), b.path()}) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 20; ++i) {
        std::ofstream(d / "TEMP.DAT", std::ios::binary) << journal_of(50) << i << "\r\n";
        ok = ok && arc::archive_journal(d).outcome == Outcome::archived;
        fs::remove(d / "TEMP.DAT");
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const fs::path& d : {a.path(), b.path()}) {
    EXPECT_EQ(query(d, "SELECT count(*) || ' ' || count(DISTINCT identity) FROM sales"), "20 20");
    EXPECT_EQ(query(d, "SELECT DISTINCT lane FROM sales"), d.filename().string());
  }
}

}  // namespace
}  // namespace qv
