// quintavo-sales on archives the register wrote: the report, list, show, export, and what it
// says about a missing, damaged or foreign archive and about bad dates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive.h"
#include "tests/support/harness.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::item_line;

struct Ran {
  int status = -1;
  std::string out;
};

// The command with `args`, in the C locale and UTC; its standard output (and error, when asked).
Ran sales(const std::string& args, bool with_errors = false, const char* locale = "C") {
  const std::string command = std::string("TZ=UTC LC_ALL=") + locale + " " + QUINTAVO_SALES + " " +
                              args + (with_errors ? " 2>&1" : " 2>/dev/null");
  Ran run;
  FILE* pipe = popen(command.c_str(), "r");
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
    run.out.append(block, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A folder named `lane` with the sales of a small day archived, each at its own time.
struct Day {
  explicit Day(const std::string& lane = "front") : dir(root.path() / lane) {
    fs::create_directory(dir);
  }
  // Archives a sale of `lines` whose last item was at `when` (UTC, "2026-12-20 09:15").
  void sale(const std::string& lines, const char* when, bool totalled) {
    std::ofstream(dir / "TEMP.DAT", std::ios::binary) << lines;
    struct tm tm {};
    strptime(when, "%Y-%m-%d %H:%M", &tm);
    const timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
    utimensat(AT_FDCWD, (dir / "TEMP.DAT").c_str(), times, 0);
    arc::Options options;
    options.total_shown = totalled;
    ASSERT_EQ(arc::archive_journal(dir, options).outcome, arc::Result::Outcome::archived);
    fs::remove(dir / "TEMP.DAT");
  }
  testing::ScratchDir root;
  fs::path dir;
};

const std::string kMilk = item_line(1, "Whole milk, 1 gallon", 389);
const std::string kEggs = item_line(2, "Large brown eggs, dozen", 459);
const std::string kBread = item_line(3, "Sourdough bread loaf", 549);
const std::string kQuoted = item_line(4, "Tea \"Earl Grey\", 20 bags", 325);

void demo_day(Day& day) {
  setenv("TZ", "UTC", 1);
  tzset();
  day.sale(kMilk + kEggs + kBread, "2026-12-20 09:15", true);
  day.sale(kBread + kBread, "2026-12-20 09:40", true);
  day.sale(kMilk + kQuoted, "2026-12-20 11:05", false);
  day.sale(kEggs, "2026-12-21 08:00", true);
}

TEST(Sales, TheDaysReport) {
  Day day;
  demo_day(day);
  std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kMilk;  // a sale being rung up
  const Ran run = sales("report --day 2026-12-20 " + day.dir.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Sales of 2026-12-20\n"
            "\n"
            "                                   front\n"
            "Sales                                  3\n"
            "  with their total shown               2\n"
            "  never totalled                       1\n"
            "Items sold                             5\n"
            "Takings                            24.95\n"
            "\n"
            "Never totalled, not in the takings: 1 sale, 2 items, 7.14\n"
            "  front sale 3, last item 2026-12-20T11:05:00+00:00, 2 items, 7.14\n"
            "      001  Whole milk, 1 gallon                                     3.89\n"
            "      004  Tea \"Earl Grey\", 20 bags                                 3.25\n"
            "\n"
            "Items sold\n"
            "  ###  Description                                             front           Sum\n"
            "  001  Whole milk, 1 gallon                                        1          3.89\n"
            "  002  Large brown eggs, dozen                                     1          4.59\n"
            "  003  Sourdough bread loaf                                        3         16.47\n"
            "\n"
            "Takings by hour\n"
            "  09  ######################################## 24.95\n"
            "\n"
            "front: a sale is open in TEMP.DAT, not counted: 1 item, 3.89 so far\n");
}

TEST(Sales, ListShowAndExport) {
  Day day;
  demo_day(day);
  const std::string d = " " + day.dir.string();
  const Ran list = sales("list --all" + d);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(
      list.out,
      "front             1  2026-12-20T09:15:00+00:00       3 items        13.97  totalled\n"
      "front             2  2026-12-20T09:40:00+00:00       2 items        10.98  totalled\n"
      "front             3  2026-12-20T11:05:00+00:00       2 items         7.14  never "
      "totalled\n"
      "front             4  2026-12-21T08:00:00+00:00       1 item          4.59  totalled\n");
  const Ran show = sales("show 3" + d);
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.out.find("\n001 Whole milk, 1 gallon" + std::string(30, ' ') + "3.89\n"),
            std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("    Total.............................................7.14\n"),
            std::string::npos)
      << show.out;
  const Ran csv = sales("export --csv --day 2026-12-20" + d);
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(
      csv.out.substr(csv.out.find("front,3,")),
      "front,3,2026-12-20T11:05:00+00:00,1,001,\"Whole milk, 1 gallon\",3.89,no\r\n"
      "front,3,2026-12-20T11:05:00+00:00,2,004,\"Tea \"\"Earl Grey\"\", 20 bags\",3.25,no\r\n");
  EXPECT_TRUE(
      csv.out.starts_with("lane,sale,time,position,item,description,price,total_shown\r\n"));
}

TEST(Sales, SeveralLanesGiveOneReport) {
  Day front("front");
  demo_day(front);
  Day back("back");
  back.sale(kEggs + kEggs, "2026-12-20 09:50", true);
  const Ran run = sales("report --day 2026-12-20 " + front.dir.string() + " " + back.dir.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("                                   front        back        Shop\n"
                         "Sales                                  3           1           4\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Takings                            24.95        9.18       34.13\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  002  Large brown eggs, dozen                                     1"
                         "           2           3         13.77\n"),
            std::string::npos)
      << run.out;
}

TEST(Sales, ReadsWhileARegisterWrites) {
  Day day;
  demo_day(day);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((day.dir / "SALES.DB").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM items; DELETE FROM sales", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  const Ran run = sales("report --day 2026-12-20 " + day.dir.string(), false, "C.UTF-8");
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Items sold                             5\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  09  ████████████████████████████████████████ 24.95\n"),
            std::string::npos)
      << run.out;
}

TEST(Sales, WhatWaitsOutsideTheArchiveIsNamed) {
  Day day;
  demo_day(day);
  std::ofstream(day.dir / "UNSOLD-20261220T120000Z-1.DAT", std::ios::binary) << kMilk + kEggs;
  std::ofstream(day.dir / "SALES.DB.corrupt-20261219T180000Z", std::ios::binary) << "x";
  const Ran run = sales("report --day 2026-12-20 " + day.dir.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("front: 1 journal set aside, waiting to be archived at the register's "
                         "next sale (not counted):\n"
                         "  UNSOLD-20261220T120000Z-1.DAT  2 items, 8.48\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("SALES.DB.corrupt-20261219T180000Z is an archive found damaged"),
            std::string::npos)
      << run.out;
}

TEST(Sales, Refusals) {
  Day day;
  demo_day(day);
  testing::ScratchDir empty, damaged, foreign;
  std::ofstream(damaged.path() / "SALES.DB", std::ios::binary) << std::string(4096, 'z');
  ASSERT_EQ(0, std::system(("sqlite3 " + (foreign.path() / "SALES.DB").string() +
                            " 'CREATE TABLE t(x)'")
                               .c_str()));
  const std::string d = " " + day.dir.string();
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"report " + empty.path().string(), 2, "no sales archive here"},
      {"report " + damaged.path().string(), 2, "is damaged (file is not a database)"},
      {"report " + foreign.path().string(), 2, "is not a Quintavo sales archive"},
      {"report " + (empty.path() / "nowhere").string(), 2, "no such folder"},
      {"report --day 2026-02-30" + d, 2, "'2026-02-30' is not a date"},
      {"report --day 20-12-2026" + d, 2, "is not a date"},
      {"report --from 2026-12-21 --to 2026-12-20" + d, 2, "--from comes after --to"},
      {"report --day 2026-12-20 --from 2026-12-20" + d, 2, "--day or --from/--to, not both"},
      {"report --day", 2, "--day needs a value"},
      {"export" + d, 2, "give --csv"},
      {"show 99" + d, 1, "no sale 99 in the archive"},
      {"show x" + d, 2, "'x' is not a sale number"},
      {"tally" + d, 2, "unknown command 'tally'"},
      {"", 2, "a command is needed"},
  };
  for (const auto& c : cases) {
    const Ran run = sales(c.args, true);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << ": " << run.out;
  }
  EXPECT_EQ(sales("--version").out, "quintavo-sales " QUINTAVO_VERSION "\n");
  EXPECT_EQ(sales("--help").status, 0);
}

}  // namespace
}  // namespace qv
