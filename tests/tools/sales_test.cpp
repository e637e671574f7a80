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
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/closing.h"
#include "archive/exports.h"
#include "tests/support/harness.h"
#include "tests/tools/sales_fixture.h"

namespace qv {
namespace {

// The day's sales, archived in the zone the test set.
void demo_day(Day& day) {
  day.sale(kMilk + kEggs + kBread, "2026-12-20 09:15", true);
  day.sale(kBread + kBread, "2026-12-20 09:40", true);
  day.sale(kMilk + kQuoted, "2026-12-20 11:05", false);
  day.sale(kEggs, "2026-12-21 08:00", true);
}

// The page without the times of its printing and of a closing's making.
std::string page(const std::string& out) {
  std::string text = out;
  for (std::size_t at = 0; (at = text.find(" made ", at)) != std::string::npos; at += 7)
    text.replace(at + 6, 16, "T");  // "YYYY-MM-DD HH:MM"
  const std::size_t at = text.find("\nTimes in ");
  if (at == std::string::npos) return text;
  return text.erase(at + 1, text.find('\n', at + 1) - at);
}

TEST(Sales, TheDaysReport) {
  const Zone zone("UTC");
  Day day;
  demo_day(day);
  std::ofstream(day.dir / "TEMP.DAT", std::ios::binary) << kMilk;  // a sale being rung up
  // Printed in the day's last minute: the day reaches today, and names the sale still open.
  const Ran run = sales("report --day 2026-12-20 " + day.dir.string(), false, "C",
                        at_instant("2026-12-20 23:59"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(page(run.out),
            "Quintavo sales: 2026-12-20\n"
            "Lane: front\n"
            "\n"
            "                                        front\n"
            "Sales                                       3\n"
            "  totalled                                  2\n"
            "  not totalled, not in the takings          1\n"
            "Items sold                                  5\n"
            "Takings                                 24.95\n"
            "\n"
            "Not totalled, not in the takings: 1 sale, 2 items, 7.14\n"
            "  front sale 3, last item 2026-12-20 11:05, 2 items, 7.14\n"
            "    001  Whole milk, 1 gallon                                      3.89\n"
            "    004  Tea \"Earl Grey\", 20 bags                                  3.25\n"
            "\n"
            "Items sold (totalled sales)\n"
            "  Item Description                                      Unit    Qty      Amount\n"
            "  001  Whole milk, 1 gallon                             3.89      1        3.89\n"
            "  002  Large brown eggs, dozen                          4.59      1        4.59\n"
            "  003  Sourdough bread loaf                             5.49      3       16.47\n"
            "\n"
            "Takings by hour (totalled sales)\n"
            "  Hour  Sales      Amount\n"
            "  09        2       24.95  ########################################\n"
            "\n"
            "front: a sale is open in TEMP.DAT, not counted yet: 1 item, 3.89 so far\n")
      << run.out;
  EXPECT_NE(run.out.find("Times in UTC (UTC+00:00); printed 2026-12-20 23:59\n"), std::string::npos)
      << run.out;

  // The open sale belongs to today only: today as the clock and the report's zone make it.
  struct Case {
    const char* period;
    const char* now;  // UTC
    bool names_open;
  } cases[] = {
      {"--day 2026-12-20", "2026-12-20 00:00", true},
      {"--day 2026-12-20", "2026-12-21 00:00", false},  // a past day
      {"--day 2026-12-19", "2026-12-20 12:00", false},
      {"--day 2026-12-21", "2026-12-20 12:00", false},  // a day to come
      {"--from 2026-12-18", "2026-12-25 12:00", true},  // an open end
      {"--from 2026-12-18 --to 2026-12-20", "2026-12-20 12:00", true},
      {"--from 2026-12-18 --to 2026-12-19", "2026-12-20 12:00", false},
      {"--to 2026-12-20", "2026-12-20 12:00", true},
      {"--to 2026-12-20", "2026-12-21 12:00", false},
      {"--all", "2026-12-30 12:00", true},
      {"", "2026-12-30 12:00", true},  // the open period
      // 20:00 UTC is 01:45 of the next day in Kathmandu (UTC+05:45): its today is the 21st.
      {"--day 2026-12-20 --tz Asia/Kathmandu", "2026-12-20 20:00", false},
      {"--day 2026-12-21 --tz Asia/Kathmandu", "2026-12-20 20:00", true},
      // 03:00 UTC is still the 19th in St. John's (UTC-03:30).
      {"--day 2026-12-19 --tz America/St_Johns", "2026-12-20 03:00", true},
      {"--day 2026-12-20 --tz America/St_Johns", "2026-12-20 03:00", false},
      // 22:30 UTC is 00:30 summer time in Berlin, the night the clocks go back: the 25th.
      {"--day 2026-10-25 --tz Europe/Berlin", "2026-10-24 22:30", true},
      {"--day 2026-10-24 --tz Europe/Berlin", "2026-10-24 22:30", false},
  };
  for (const auto& c : cases) {
    const Ran ran = sales(std::string("report ") + c.period + " " + day.dir.string(), false, "C",
                          at_instant(c.now));
    EXPECT_EQ(ran.out.find("a sale is open in TEMP.DAT") != std::string::npos, c.names_open)
        << c.period << " at " << c.now << ":\n"
        << ran.out;
  }
}

TEST(Sales, DayBoundsAndOpenEnds) {
  const Zone zone("UTC");
  Day day;
  day.sale(kMilk, "2026-12-19 23:59", true);   // the last minute of the day before
  day.sale(kEggs, "2026-12-20 00:00", true);   // the day's first instant
  day.sale(kBread, "2026-12-20 23:59", true);  // its last minute
  day.sale(kQuoted, "2026-12-21 00:00", true);
  const std::string d = " " + day.dir.string();
  struct Case {
    std::string period;
    const char* takings;
  } cases[] = {
      {"--day 2026-12-20", "10.08"},
      {"--day 2026-12-19", "3.89"},
      {"--from 2026-12-20", "13.33"},
      {"--to 2026-12-20", "13.97"},
      {"--from 2026-12-21", "3.25"},
      {"--to 2026-12-19", "3.89"},
      {"--all", "17.22"},
      {"", "17.22"},  // the open period: nothing closed yet
  };
  for (const auto& c : cases) {
    const Ran run = sales("report " + c.period + d);
    EXPECT_NE(run.out.find(std::string("\nTakings") + std::string(30, ' ')), std::string::npos)
        << c.period << run.out;
    const auto at = run.out.find("\nTakings");
    const std::string row = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
    EXPECT_TRUE(row.ends_with(std::string(" ") + c.takings)) << c.period << ": " << row;
  }
}

TEST(Sales, ListShowAndExport) {
  const Zone zone("UTC");
  Day day;
  demo_day(day);
  day.sale(item_line(5, "=HYPERLINK(\"x\")", 100), "2026-12-20 16:30", true);
  const std::string d = " " + day.dir.string();
  const Ran list = sales("list --day 2026-12-20" + d);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(page(list.out),
            "Quintavo sales list: 2026-12-20\n"
            "Lane: front\n"
            "\n"
            "Lane    Sale  Date and time     Items      Amount  Mark\n"
            "front      1  2026-12-20 09:15      3       13.97  totalled\n"
            "front      2  2026-12-20 09:40      2       10.98  totalled\n"
            "front      3  2026-12-20 11:05      2        7.14  not totalled\n"
            "front      5  2026-12-20 16:30      1        1.00  totalled\n"
            "Total: 4 sales; 3 totalled, 25.95 in the takings; 1 not totalled, 7.14\n")
      << list.out;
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
      csv.out.substr(csv.out.find("\"front\",3,")),
      "\"front\",3,2026-12-20,11:05:00,0,1,\"001\",\"Whole milk, 1 gallon\",3.89,389,no\r\n"
      "\"front\",3,2026-12-20,11:05:00,0,2,\"004\",\"Tea \"\"Earl Grey\"\", 20 "
      "bags\",3.25,325,no\r\n"
      "\"front\",5,2026-12-20,16:30:00,0,1,\"005\",\"'=HYPERLINK(\"\"x\"\")\",1.00,100,yes\r\n")
      << csv.out;
  EXPECT_TRUE(csv.out.starts_with(
      "lane,sale,date,time,utc_offset,position,item,description,price,price_cents,totalled\r\n"));
  const Ran per_sale = sales("export --csv --sales --day 2026-12-20" + d);
  EXPECT_EQ(per_sale.out,
            "lane,sale,date,time,utc_offset,items,total_cents,total,totalled,closing\r\n"
            "\"front\",1,2026-12-20,09:15:00,0,3,1397,13.97,yes,\r\n"
            "\"front\",2,2026-12-20,09:40:00,0,2,1098,10.98,yes,\r\n"
            "\"front\",3,2026-12-20,11:05:00,0,2,714,7.14,no,\r\n"
            "\"front\",5,2026-12-20,16:30:00,0,1,100,1.00,yes,\r\n");
  const Ran per_day = sales("export --csv --days --all" + d);
  EXPECT_EQ(
      per_day.out,
      "day,lane,sales,totalled,items,takings_cents,takings,not_totalled,not_totalled_cents\r\n"
      "2026-12-20,\"front\",4,3,6,2595,25.95,1,714\r\n"
      "2026-12-21,\"front\",1,1,1,459,4.59,0,0\r\n");
}

TEST(Sales, SeveralLanesGiveOneReport) {
  const Zone zone("UTC");
  Day front("front");
  demo_day(front);
  Day back("back");
  back.sale(kEggs + kEggs, "2026-12-20 09:50", true);
  Day side("side");
  fs::create_directory_symlink(back.dir, side.root.path() / "link");
  const Ran run = sales("report --day 2026-12-20 " + front.dir.string() + " " + back.dir.string() +
                        " " + (side.root.path() / "link").string() + " " + front.dir.string() +
                        "/ " + (side.root.path() / "nowhere").string());
  EXPECT_EQ(run.status, 1) << run.out;
  for (const char* says :
       {"Lanes: front, back, nowhere\n", "Note: lane back given again, counted once (",
        "Note: lane front given again, counted once (", "nowhere: not counted: no such folder\n",
        "                                        front       back       Shop\n"
        "Sales                                       3          1          4\n",
        "Takings                                 24.95       9.18      34.13\n",
        "  Item Description                        Unit  front   back    Qty"
        "      Amount\n"
        "  001  Whole milk, 1 gallon               3.89      1      0      1"
        "        3.89\n"
        "  002  Large brown eggs, dozen            4.59      1      2      3"
        "       13.77\n"})
    EXPECT_NE(run.out.find(says), std::string::npos) << says << "\n" << run.out;
}

TEST(Sales, ReadsWhileARegisterWrites) {
  const Zone zone("UTC");
  Day day;
  demo_day(day);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((day.dir / "SALES.DB").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "BEGIN IMMEDIATE; DELETE FROM items; DELETE FROM sale_times;"
                         " DELETE FROM sales",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const Ran run = sales("report --day 2026-12-20 " + day.dir.string(), false, "C.UTF-8");
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Items sold" + std::string(34, ' ') + "5\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  09        2       24.95  ████████████████████████████████████████\n"),
            std::string::npos)
      << run.out;
}

TEST(Sales, WhatWaitsOutsideTheArchiveIsNamed) {
  const Zone zone("UTC");
  Day day;
  demo_day(day);
  std::ofstream(day.dir / "UNSOLD-20261220T120000Z-1.DAT", std::ios::binary) << kMilk + kEggs;
  fs::create_directory(day.dir / "SALES.DB.corrupt-20261219T180000Z");
  // A file name that would drive a terminal is shown, not obeyed.
  std::ofstream(day.dir / "UNSOLD-\x1b]52;c;cm0gLXJmIH4=\x07\x1b[2J.DAT", std::ios::binary)
      << kEggs;
  const Ran run = sales("report --day 2026-12-20 " + day.dir.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(page(run.out).substr(page(run.out).find("\nfront: 2 journals")),
            "\n"
            "front: 2 journals set aside, not counted; taken in at the next sale\n"
            "  1 item, 4.59: UNSOLD-\\x1b]52;c;cm0gLXJmIH4=\\x07\\x1b[2J.DAT\n"
            "  2 items, 8.48: UNSOLD-20261220T120000Z-1.DAT\n"
            "\n"
            "front: SALES.DB.corrupt-20261219T180000Z: a damaged archive kept aside;\n"
            "  its sales are not in this report (sqlite3's .recover can rescue them)\n")
      << run.out;
}

TEST(Sales, Refusals) {
  const Zone zone("UTC");
  Day day;
  demo_day(day);
  testing::ScratchDir empty, damaged, foreign;
  std::ofstream(damaged.path() / "SALES.DB", std::ios::binary) << std::string(4096, 'z');
  ASSERT_EQ(
      0,
      std::system(
          ("sqlite3 " + (foreign.path() / "SALES.DB").string() + " 'CREATE TABLE t(x)'").c_str()));
  const std::string d = " " + day.dir.string();
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"report " + empty.path().string(), 0, "no sale archived yet"},
      {"report " + damaged.path().string(), 2, "is damaged (not a database)"},
      {"report " + foreign.path().string(), 2, "is not a Quintavo sales archive"},
      {"report " + (empty.path() / "nowhere").string(), 2, "no such folder"},
      {"report --day 2026-02-30" + d, 2, "2026-02-30 is not a date"},
      {"report --day 20-12-2026" + d, 2, "'20-12-2026' is not a date: write it YYYY-MM-DD"},
      {"report --day ''" + d, 2, "--day needs a value"},
      {"report --day 2026-12-20 --day 2026-12-21" + d, 2, "--day given twice"},
      {"report --from 2026-12-21 --to 2026-12-20" + d, 2, "--from comes after --to"},
      {"report --day 2026-12-20 --from 2026-12-20" + d, 2, "one period"},
      {"report --close 0" + d, 2, "'0' is not a closing number"},
      {"report --close 7" + d, 2, "no closing 7 in this lane"},
      {"report --tz ../../etc/passwd" + d, 2, "is not a time zone"},
      {"report --day", 2, "--day needs a value"},
      {"export" + d, 2, "give --csv"},
      {"show 99" + d, 1, "no sale 99 in the archive"},
      {"show x" + d, 2, "'x' is not a sale number"},
      {"tally" + d, 2, "unknown command 'tally'"},
      {"", 2, "a command is needed"},
  };
  for (const auto& c : cases) {
    const Ran run = sales(c.args, true);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << ": " << run.out;
  }
  EXPECT_EQ(sales("--version").out, "quintavo-sales " QUINTAVO_VERSION "\n");
  EXPECT_EQ(sales("--help").status, 0);
}

TEST(Sales, ClosingsNeverChange) {
  const Zone zone("UTC");
  Day day;
  demo_day(day);
  const std::string d = " " + day.dir.string();
  const Ran first = sales("close" + d, false, "C", at_instant("2026-12-21 20:00"));
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(page(first.out),
            "Quintavo closing: closing 1\n"
            "Lane: front\n"
            "front: closing 1 made T, sales 1 to 4\n"
            "\n"
            "                                        front\n"
            "Sales                                       4\n"
            "  totalled                                  3\n"
            "  not totalled, not in the takings          1\n"
            "Items sold                                  6\n"
            "Takings                                 29.54\n"
            "Grand total of every closing            29.54\n"
            "\n"
            "Not totalled, not in the takings: 1 sale, 2 items, 7.14\n"
            "  front sale 3, last item 2026-12-20 11:05, 2 items, 7.14\n"
            "    001  Whole milk, 1 gallon                                      3.89\n"
            "    004  Tea \"Earl Grey\", 20 bags                                  3.25\n"
            "\n"
            "Items sold (totalled sales)\n"
            "  Item Description                                      Unit    Qty      Amount\n"
            "  001  Whole milk, 1 gallon                             3.89      1        3.89\n"
            "  002  Large brown eggs, dozen                          4.59      2        9.18\n"
            "  003  Sourdough bread loaf                             5.49      3       16.47\n"
            "\n"
            "Takings by hour (totalled sales)\n"
            "  Hour  Sales      Amount\n"
            "  08        1        4.59  #######\n"
            "  09        2       24.95  ########################################\n")
      << first.out;
  // Sales after the closing, one of them a journal left from before it.
  std::ofstream(day.dir / "UNSOLD-20261220T120000Z-1.DAT", std::ios::binary) << kEggs;
  const timespec times[2] = {{utc_instant("2026-12-20 10:00"), 0},
                             {utc_instant("2026-12-20 10:00"), 0}};
  utimensat(AT_FDCWD, (day.dir / "UNSOLD-20261220T120000Z-1.DAT").c_str(), times, 0);
  day.sale(kBread, "2026-12-22 09:00", true);
  const Ran open = sales("report" + d, false, "C", at_instant("2026-12-22 12:00"));
  EXPECT_NE(open.out.find("Takings" + std::string(34, ' ') + "5.49\n"), std::string::npos)
      << open.out;
  EXPECT_NE(open.out.find("sold before closing 1"), std::string::npos) << open.out;
  EXPECT_EQ(open.out.find("front sale 6"), std::string::npos)
      << "the sale rung up after the closing was not sold before it\n"
      << open.out;
  const Ran reprint = sales("report --close 1" + d, false, "C", at_instant("2026-12-22 12:00"));
  EXPECT_EQ(page(reprint.out), page(first.out)) << "a reprint is the closing as first printed";
  for (const Ran* closing : {&first, &reprint})
    EXPECT_NE(closing->out.find("front: closing 1 made 2026-12-21 20:00, sales 1 to 4\n"),
              std::string::npos)
        << closing->out;
  const Ran second = sales("close" + d, false, "C", at_instant("2026-12-22 20:00"));
  EXPECT_NE(second.out.find("closing 2"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("Grand total of every closing" + std::string(12, ' ') + "35.03\n"),
            std::string::npos)
      << second.out;
  EXPECT_NE(sales("close" + d, false, "C", at_instant("2026-12-23 20:00")).out.find("closing 3"),
            std::string::npos);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Two lanes across the night the clocks go back: the sales in the order they were made, the
// hours and days those of the zone asked for, every line within 80 columns.
TEST(Sales, AClockChangeAndManyLanes) {
  const Zone zone("UTC");
  Day front("front"), back("back");
  front.sale(kMilk, "2026-10-25 00:30", true);  // 02:30 summer time in Berlin
  back.sale(kEggs, "2026-10-25 01:10", true);   // 02:10 winter time, forty minutes later
  front.sale(kBread, "2026-10-25 01:40", true);
  const std::string lanes = " " + front.dir.string() + " " + back.dir.string();
  // Printed later that day, in winter time.
  const std::string printed = at_instant("2026-10-25 12:00");
  const Ran list = sales("list --day 2026-10-25 --tz Europe/Berlin" + lanes, false, "C", printed);
  const auto a = list.out.find("2026-10-25 02:30"), b = list.out.find("2026-10-25 02:10"),
             c = list.out.find("2026-10-25 02:40");
  ASSERT_NE(a, std::string::npos) << list.out;
  EXPECT_TRUE(a < b && b < c) << list.out;
  EXPECT_NE(list.out.find("Times in Europe/Berlin (UTC+01:00); printed 2026-10-25 13:00"),
            std::string::npos)
      << list.out;
  const Ran report =
      sales("report --day 2026-10-25 --tz Europe/Berlin" + lanes, false, "C", printed);
  EXPECT_NE(report.out.find("\n  02        3       13.97"), std::string::npos) << report.out;

  // Seven lanes: the figures in blocks of four columns, no line wider than the terminal.
  std::vector<std::unique_ptr<Day>> more;
  std::string seven;
  for (int i = 0; i < 7; ++i) {
    more.push_back(std::make_unique<Day>("lane-number-" + std::to_string(i)));
    more.back()->sale(kMilk, "2026-12-20 09:00", true);
    seven += " " + more.back()->dir.string();
  }
  for (const char* command : {"report --day 2026-12-20", "list --day 2026-12-20"}) {
    const Ran run = sales(std::string(command) + seven, false, "C.UTF-8");
    std::size_t from = 0;
    for (std::size_t end; (end = run.out.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string row = run.out.substr(from, end - from);
      std::size_t width = 0;
      for (const unsigned char ch : row) width += (ch & 0xC0) != 0x80;
      EXPECT_LE(width, 80u) << command << ": " << row;
    }
    EXPECT_NE(run.out.find("akings"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("lane-number-6"), std::string::npos) << run.out;
  }
}

// Instants past 2038 (2^31 seconds, and 2^32) are kept, ordered, dayed and closed as any other.
TEST(Sales, InstantsPast2038) {
  const Zone zone("UTC");
  Day day;
  day.sale(kMilk, "2038-01-19 03:14:07", true);    // 2^31 - 1
  day.sale(kEggs, "2038-01-19 03:14:08", true);    // 2^31
  day.sale(kBread, "2106-02-07 06:28:16", false);  // 2^32
  const std::string d = " " + day.dir.string();
  const Ran list = sales("list --all" + d, false, "C", at_instant("2106-02-07 12:00"));
  EXPECT_EQ(page(list.out),
            "Quintavo sales list: every sale\n"
            "Lane: front\n"
            "\n"
            "Lane    Sale  Date and time     Items      Amount  Mark\n"
            "front      1  2038-01-19 03:14      1        3.89  totalled\n"
            "front      2  2038-01-19 03:14      1        4.59  totalled\n"
            "front      3  2106-02-07 06:28      1        5.49  not totalled\n"
            "Total: 3 sales; 2 totalled, 8.48 in the takings; 1 not totalled, 5.49\n")
      << list.out;
  EXPECT_NE(list.out.find("printed 2106-02-07 12:00\n"), std::string::npos) << list.out;
  EXPECT_EQ(sales("export --csv --sales --day 2106-02-07" + d).out,
            "lane,sale,date,time,utc_offset,items,total_cents,total,totalled,closing\r\n"
            "\"front\",3,2106-02-07,06:28:16,0,1,549,5.49,no,\r\n");
  const Ran closed = sales("close" + d, false, "C", at_instant("2106-02-08 00:30"));
  EXPECT_NE(closed.out.find("front: closing 1 made 2106-02-08 00:30, sales 1 to 3\n"),
            std::string::npos)
      << closed.out;
  EXPECT_NE(
      sales("report --close 1" + d).out.find("Takings                                  8.48\n"),
      std::string::npos);
}

// A backup and an items export go lane by lane: each lane's word where its turn comes, whether
// its archive is there, not yet made, foreign or its folder missing.
TEST(Sales, BackupAndItemsExportSayEachLaneInTurn) {
  const Zone zone("UTC");
  Day front("front");
  front.sale(kMilk, "2026-12-20 09:15", true);
  Day empty("empty");
  Day odd("odd");
  std::ofstream(odd.dir / "SALES.DB") << "not an archive\n";
  const std::string lanes = " " + odd.dir.string() + " " + empty.dir.string() + " " +
                            (front.root.path() / "nowhere").string() + " " + front.dir.string();
  testing::ScratchDir dest;
  Ran backup = sales("backup " + dest.path().string() + lanes, true);
  // The copy's name carries the time of the backup: 20261220T094102Z.
  if (const std::size_t at = backup.out.find("-SALES-"); at != std::string::npos)
    backup.out.replace(at + 7, 16, "STAMP");
  // The errors come unbuffered, before the lines of standard output (a pipe here).
  const std::string damaged = odd.dir.string() +
                              ": SALES.DB is damaged (not a database); the register keeps it "
                              "aside and begins a new archive at its next sale\n";
  const std::string missing = (front.root.path() / "nowhere").string() + ": no such folder\n";
  EXPECT_EQ(backup.status, 1);
  EXPECT_EQ(backup.out, "quintavo-sales: " + odd.dir.string() + ": not backed up" +
                            damaged.substr(odd.dir.string().size()) +
                            "quintavo-sales: " + (front.root.path() / "nowhere").string() +
                            ": not backed up: no such folder\n"
                            "empty: no sale archived yet, nothing to back up\n"
                            "front: " +
                            (dest.path() / "front-SALES-STAMP.DB").string() + " (checked)\n");
  const Ran items = sales("export --csv --day 2026-12-20" + lanes, true);
  EXPECT_EQ(items.status, 1);
  EXPECT_EQ(items.out, "quintavo-sales: " + damaged + "quintavo-sales: " + missing +
                           "lane,sale,date,time,utc_offset,position,item,description,price,"
                           "price_cents,totalled\r\n"
                           "\"front\",1,2026-12-20,09:15:00,0,1,\"001\",\"Whole milk, 1 "
                           "gallon\",3.89,389,yes\r\n");
}

// A closing's items come from the lanes that made it, each other lane named (its open sales are
// none of that closing's); with no lane that made it, the owner's page has no export to give.
TEST(Sales, AClosingsItemsComeOnlyFromTheLanesThatMadeIt) {
  const Zone zone("UTC");
  Day front("front");
  front.sale(kMilk, "2026-12-20 09:15", true);
  ASSERT_EQ(arc::close_lane(front.dir).number, 1);
  front.sale(kEggs, "2026-12-20 10:15", true);
  Day back("back");
  back.sale(kEggs, "2026-12-20 09:50", true);
  const std::string lanes = " " + front.dir.string() + " " + back.dir.string();
  const std::string head =
      "lane,sale,date,time,utc_offset,position,item,description,price,price_cents,totalled\r\n";
  const Ran one = sales("export --csv --close 1" + lanes, true);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out, "quintavo-sales: " + back.dir.string() + ": no closing 1 in this lane\n" +
                         head +
                         "\"front\",1,2026-12-20,09:15:00,0,1,\"001\",\"Whole milk, 1 "
                         "gallon\",3.89,389,yes\r\n");
  const Ran two = sales("export --csv --close 2" + lanes, true);
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "quintavo-sales: " + front.dir.string() +
                         ": no closing 2 in this lane\n"
                         "quintavo-sales: " +
                         back.dir.string() + ": no closing 2 in this lane\n" + head);
  for (const arc::Export kind : {arc::Export::items, arc::Export::sales, arc::Export::days})
    for (const std::int64_t closing : {1, 2}) {
      arc::PeriodSpec period;
      period.kind = arc::PeriodSpec::Kind::closing;
      period.closing = closing;
      std::vector<std::string> troubles;
      EXPECT_EQ(arc::export_csv(
                    kind, {front.dir.string(), back.dir.string()}, period, [](std::string_view) {},
                    troubles),
                closing == 1)
          << static_cast<int>(kind) << " " << closing;
    }
}

}  // namespace
}  // namespace qv

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qv {
namespace {

// Whether `name` is a backup's: LANE-SALES-YYYYMMDDTHHMMSSZ.DB, the lane's name of letters,
// digits, - and _. (By hand: std::regex does not build warning-free in the sanitizer build.)
bool is_backup_name(const std::string& name) {
  const std::string tail = "-SALES-00000000T000000Z.DB";
  if (name.size() <= tail.size()) return false;
  const std::size_t lane = name.size() - tail.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool ok = i < lane                ? std::isalnum(c) || c == '-' || c == '_'
                    : tail[i - lane] == '0' ? std::isdigit(c) != 0
                                            : c == static_cast<unsigned char>(tail[i - lane]);
    if (!ok) return false;
  }
  return true;
}

// The names in `folder` that a backup's name has.
std::vector<std::string> backup_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (is_backup_name(e.path().filename().string())) names.push_back(e.path().filename().string());
  return names;
}

// A backup cut off in the middle of its copy (here by the file-size limit, whose signal ends the
// command as a power cut would) leaves nothing under a backup's name, where an empty database
// with a hot journal beside it would pass for one; the next backup is whole and alone.
TEST(Sales, ABackupCutShortLeavesNoBackup) {
  const Zone zone("UTC");
  Day day;
  for (int i = 0; i < 20; ++i) {
    const std::string when = "2026-12-20 09:" + std::to_string(10 + i);
    day.sale(kMilk + kEggs + kBread + kQuoted, when.c_str(), true);
  }
  testing::ScratchDir dest;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit none{0, 0}, size{8192, 8192};  // the copy's third page of 4096 bytes
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &size);
    signal(SIGXFSZ, SIG_DFL);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(QUINTAVO_SALES, "quintavo-sales", "backup", dest.path().c_str(), day.dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
      << "the copy was to be cut off midway: " << status;
  EXPECT_TRUE(backup_names(dest.path()).empty()) << backup_names(dest.path()).front();

  const Ran again = sales("backup " + dest.path().string() + " " + day.dir.string(), true);
  EXPECT_EQ(again.status, 0) << again.out;
  const std::vector<std::string> names = backup_names(dest.path());
  ASSERT_EQ(names.size(), 1u) << again.out;
  EXPECT_EQ(again.out, "front: " + (dest.path() / names[0]).string() + " (checked)\n");
  EXPECT_FALSE(fs::exists(dest.path() / (names[0] + "-journal")));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dest.path() / names[0]).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sales", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 20);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

// The shop's folder, which holds the lane folders, is not reported as a lane without sales: it
// is said not to be one, with the lanes in it (status 1). A lane without a sale yet, and a
// folder with nothing in it yet, keep their word and status 0.
TEST(Sales, TheShopsFolderIsNotALane) {
  const Zone zone("UTC");
  Day front("front");
  front.sale(kMilk, "2026-12-20 09:15", true);
  const fs::path shop = front.root.path();
  fs::create_directory(shop / "back");
  std::ofstream(shop / "back" / "ITEMS.DAT") << kMilk;  // a lane that has sold nothing yet
  fs::create_directory(shop / "side");
  std::ofstream(shop / "side" / "TEMP.DAT") << kEggs;  // its first sale being rung up
  fs::create_directory(shop / "notes");                // not a lane
  std::ofstream(shop / "notes" / "todo.txt") << "order milk\n";
  std::ofstream(shop / "README") << "the lanes\n";
  testing::ScratchDir empty;
  const std::string not_a_lane = "quintavo-sales: " + arc::lane_name(shop) +
                                 ": not a lane folder (none of the register's files in it)\n"
                                 "  the lane folders in it: back, front, side\n";
  struct Case {
    std::string args;
    int status;
    std::string says, never;
  } cases[] = {
      {shop.string(), 1,
       not_a_lane + "  report them with: quintavo-sales report " + (shop / "back").string() + " " +
           (shop / "front").string() + " " + (shop / "side").string() + "\n",
       "no sale archived yet"},
      {shop.string() + " " + front.dir.string(), 1, not_a_lane, "no sale archived yet"},
      {(shop / "back").string(), 0, "back: no sale archived yet\n", "not a lane folder"},
      {(shop / "side").string(), 0, "side: no sale archived yet (a sale is open)\n",
       "not a lane folder"},
      {empty.path().string(), 0, "no sale archived yet\n", "not a lane folder"},
  };
  for (const Case& c : cases) {
    const Ran run = sales("report " + c.args, true);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << ": " << run.out;
    EXPECT_EQ(run.out.find(c.never), std::string::npos) << c.args << ": " << run.out;
  }
  // The shop's folder given beside a lane: the lane is reported all the same.
  const Ran both = sales("report --day 2026-12-20 " + shop.string() + " " + front.dir.string());
  EXPECT_NE(both.out.find("Takings                                  3.89\n"), std::string::npos)
      << both.out;
  // Run in the shop's folder, as the owner would, the lanes are named as it reaches them.
  const fs::path was = fs::current_path();
  fs::current_path(shop);
  const Ran here = sales("report", true);
  fs::current_path(was);
  EXPECT_EQ(here.status, 1) << here.out;
  EXPECT_EQ(here.out, not_a_lane + "  report them with: quintavo-sales report back front side\n");
}

}  // namespace
}  // namespace qv
