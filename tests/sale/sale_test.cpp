// The point of sale on the headless host: the sale menu, the sale screen, add item, the total.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include "app/screens.h"
#include "sale/screens.h"
#include "tests/support/harness.h"

namespace qv {
namespace {

using con::ScriptExhausted;
using testing::Harness;
using testing::item_file;
using testing::item_line;
using testing::matches_golden;

// Keys from the main menu to a fresh sale screen, one add, the total, and the way out.
constexpr char kToSale[] = "13";
std::string add(std::string_view code) {
  return "1" + std::string(code) + "\rk";
}
constexpr char kTotal[] = "2";
constexpr char kLeave[] = "3130";  // sale menu, main menu, exit lock, passcode

const std::string kItems = item_line(1, "Whole milk, 1 gallon", 389) +
                           item_line(2, "Large brown eggs, dozen", 459) +
                           item_line(3, "Sourdough bread loaf", 549);

struct Sale : testing::Shop {
  explicit Sale(std::string_view items = kItems) : Shop(items) {}
};

TEST(Sale, AWholeSaleJournalsEachItemAndTotalsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> codes;
    std::string journal;
    std::int64_t total;
  } cases[] = {
      {"one item", {"2"}, item_line(2, "Large brown eggs, dozen", 459), 459},
      {"three items",
       {"1", "3", "2"},
       item_line(1, "Whole milk, 1 gallon", 389) + item_line(3, "Sourdough bread loaf", 549) +
           item_line(2, "Large brown eggs, dozen", 459),
       1397},
      {"the same code twice",
       {"3", "3"},
       item_line(3, "Sourdough bread loaf", 549) + item_line(3, "Sourdough bread loaf", 549),
       1098},
      {"a code past the end adds nothing",
       {"1", "4"},
       item_line(1, "Whole milk, 1 gallon", 389),
       389},
      {"codes of 1 or less find line 1",
       {"0", "-5", "abc"},
       item_line(1, "Whole milk, 1 gallon", 389) + item_line(1, "Whole milk, 1 gallon", 389) +
           item_line(1, "Whole milk, 1 gallon", 389),
       1167},
  };
  for (const auto& c : cases) {
    Sale sale;
    std::string keys = kToSale;
    for (const auto& code : c.codes) keys += add(code);
    keys += kTotal;
    int status = -1;
    EXPECT_TRUE(sale.run_keys(keys + "k" + kLeave, &status)) << c.name;
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(sale.reg.total, c.total) << c.name;
    EXPECT_EQ(sale.journal(), c.journal) << c.name << ": the journal stays after the end";
  }
}

TEST(Sale, Screens) {
  struct Case {
    const char* golden;
    std::string keys;  // from the start, up to the key the screen waits for
  } cases[] = {
      {"sale_menu", "1"},
      {"sale_screen", "13"},
      {"add_item_asking", "131"},
      {"add_item_shown", "1312\r"},
      {"add_item_not_found", "1312\rk17\r"},
      {"sale_total", "1312\rk17\rk2"},
  };
  for (const auto& c : cases) {
    Sale sale;
    EXPECT_FALSE(sale.run_keys(c.keys)) << c.golden;
    EXPECT_TRUE(matches_golden(sale.screen(), c.golden));
  }
}

TEST(Sale, TheSaleMenuShowsTheChosenDigitAndChirps) {
  Sale sale;
  std::map<std::int64_t, con::Screen> shown;  // the last screen presented at each moment
  sale.backend.on_present = [&](const con::Screen& screen, std::int64_t now) {
    shown[now] = screen;
  };
  sale.run_keys("1x2");  // "x" is ignored; "2" leads to the lookup, which asks for a code
  ASSERT_EQ(sale.speaker.tones().size(), 8u);  // two chirps: main menu "1", sale menu "2"
  const con::Screen& at_chirp = shown[sale.speaker.tones()[4].start_ms];
  EXPECT_EQ(at_chirp.at(69, 5), '2');
  EXPECT_EQ(at_chirp.cursor_col(), 70);
}

TEST(Sale, TotalBeforeAnyAddReportsError105AndGoesBackToTheSaleMenu) {
  Sale sale;
  EXPECT_FALSE(sale.run_keys(std::string(kToSale) + kTotal));
  EXPECT_TRUE(matches_golden(sale.screen(), "error_105"));
  EXPECT_EQ(sale.screen().row_text(7).substr(0, 41), "ERROR-ERROR-ERROR-ERROR-ERROR-ERROR-ERROR");
  EXPECT_EQ(sale.screen().row_text(7).substr(41), "Please refer to error 105 in the docume");
  EXPECT_EQ(sale.screen().row_text(8).substr(0, 8), "ntation.");
  Sale after;
  EXPECT_FALSE(after.run_keys(std::string(kToSale) + kTotal + "k"));
  EXPECT_TRUE(matches_golden(after.screen(), "sale_menu"));
}

TEST(Sale, ANotFoundAddLeavesAnEmptyJournalAndATotalOfZero) {
  Sale sale;
  EXPECT_FALSE(sale.run_keys(std::string(kToSale) + add("9") + kTotal));
  EXPECT_TRUE(sale.dir.exists("TEMP.DAT"));
  EXPECT_EQ(sale.journal(), "");
  EXPECT_TRUE(sale.screen().row_text(5).starts_with(
      " ║      Total.............................................0.00    "));
  EXPECT_EQ(sale.reg.total, 0);
}

TEST(Sale, TheTotalShownTwiceIsTheSameAndAnAddInBetweenRaisesIt) {
  Sale sale;
  sale.backend.keep_key_screens = true;
  std::vector<std::int64_t> totals;
  sale.run_keys(std::string(kToSale) + add("1") + kTotal + "k" + kTotal + "k" + add("3") + kTotal);
  const auto& screens = sale.backend.key_screens();
  // Key waits: 2 menus, the sale screen, 2 + 1 for the add, the sale screen, the total (index
  // 7), the sale screen, the total again (index 9).
  ASSERT_GE(screens.size(), 10u);
  EXPECT_EQ(testing::screen_text(screens[7]), testing::screen_text(screens[9]));
  EXPECT_NE(testing::screen_text(screens[7])
                .find("Total.............................................3.89"),
            std::string::npos);
  EXPECT_EQ(sale.reg.total, 389 + 549);
}

TEST(Sale, ASecondSaleTotalsOnlyItsOwnItems) {
  Sale sale;
  sale.run_keys(std::string(kToSale) + add("1") + add("2") + kTotal + "k3" + "3" + add("3") +
                kTotal);
  EXPECT_EQ(sale.reg.total, 549);
  EXPECT_EQ(sale.journal(), item_line(3, "Sourdough bread loaf", 549));
}

TEST(Sale, QuitCancelKeepsTheJournalOnDisk) {
  Sale sale;
  int status = -1;
  EXPECT_TRUE(sale.run_keys(std::string(kToSale) + add("2") + kLeave, &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sale.journal(), item_line(2, "Large brown eggs, dozen", 459));
}

TEST(Sale, FourteenItemsAndMoreScrollTheWholeScreen) {
  Sale sale(item_file(30));
  std::string keys = kToSale;
  for (int i = 1; i <= 24; ++i) keys += add(std::to_string(i));
  sale.backend.keep_key_screens = true;
  sale.run_keys(keys + kTotal + "k");
  const auto& screens = sale.backend.key_screens();
  EXPECT_TRUE(matches_golden(screens[screens.size() - 2], "sale_total_24_items"));
  std::int64_t expected = 0;
  for (int n = 1; n <= 24; ++n) expected += 100 + n;
  EXPECT_EQ(sale.reg.total, expected);
  // The sale screen comes back without redrawing the top box.
  EXPECT_TRUE(matches_golden(sale.screen(), "sale_screen_after_scrolled_total"));
}

TEST(Sale, APriceStartingInColumn55IsShownWholeAndJournaledAsTheLine) {
  // An unpadded price: its first digit stands in column 55.
  const std::string line = "004 Tin of anchovies                                  149\r\n";
  ASSERT_EQ(line.find("149"), 54u);
  Sale sale(kItems + line);
  sale.backend.keep_key_screens = true;
  sale.run_keys(std::string(kToSale) + add("4") + kTotal);
  const con::Screen& shown = sale.backend.key_screens()[5];  // add item's key wait
  EXPECT_TRUE(shown.row_text(8).starts_with(" ║      004  Tin of anchovies" + std::string(36, ' ') +
                                            "1.49 "));
  EXPECT_EQ(sale.journal(), line);
  EXPECT_EQ(sale.reg.total, 149);
}

TEST(Sale, NineDigitPricesAndLongSalesAreExactToTheCent) {
  Sale big(item_line(1, "Cash register, deluxe", 123456791));
  big.run_keys(std::string(kToSale) + add("1") + kTotal);
  EXPECT_EQ(big.reg.total, 123456791);
  EXPECT_NE(big.screen().row_text(5).find("1234567.91"), std::string::npos);

  // 1000 items between $0.50 and $50.00.
  auto price = [](int n) -> long long { return 50 + (n * 7919) % 4951; };
  Sale many(item_file(1000, price));
  std::string keys = kToSale;
  std::int64_t expected = 0;
  for (int n = 1; n <= 1000; ++n) {
    keys += add(std::to_string(n));
    expected += price(n);
  }
  many.run_keys(keys + kTotal);
  EXPECT_EQ(many.reg.total, expected);
  char shown[96];
  std::snprintf(shown, sizeof shown,
                "Total.............................................%lld.%02lld",
                static_cast<long long>(expected / 100), static_cast<long long>(expected % 100));
  EXPECT_NE(testing::screen_text(many.screen()).find(shown), std::string::npos);
}

TEST(Sale, MalformedItemLinesStayOnTheirOwnJournalLine) {
  const std::string short_line = "002 Short line\r\n";
  // A price field of eleven characters, columns 55 to 65.
  std::string long_price = item_line(3, "Eleven-character price field", 0);
  long_price.replace(54, 9, "00000002500");
  ASSERT_EQ(long_price.size(), 67u);
  Sale sale(item_line(1, "Whole milk, 1 gallon", 389) + short_line + long_price +
            item_line(4, "Large brown eggs, dozen", 459));
  sale.run_keys(std::string(kToSale) + add("2") + add("3") + add("4") + add("1") + kTotal);
  // Add item's price piece is columns 56 to 64; the record still ends its own line.
  std::string record_3 = long_price.substr(0, 64) + "\r\n";
  EXPECT_EQ(sale.journal(), short_line + record_3 + item_line(4, "Large brown eggs, dozen", 459) +
                                item_line(1, "Whole milk, 1 gallon", 389));
  // The short line's price is empty (0.00), not the next record's digits; the total reads the
  // long record's columns 55 to 64, "0000000250".
  EXPECT_EQ(sale.reg.total, 250 + 459 + 389);
}

TEST(Sale, AJournalChangedByHandIsReadAsItStands) {
  Sale sale;
  sale.dir.write("TEMP.DAT", "");
  // Between the add and the total, the journal is rewritten by hand.
  sale.backend.on_present = [&](const con::Screen& screen, std::int64_t) {
    if (screen.row_text(5).find("1. Continue/Add") != std::string::npos &&
        sale.journal().size() == 65)
      sale.dir.write("TEMP.DAT", item_line(9, "Added by hand", 1000) +
                                     "no line end                                           1");
  };
  sale.run_keys(std::string(kToSale) + add("1") + kTotal);
  EXPECT_EQ(sale.reg.total, 1001);
  EXPECT_TRUE(matches_golden(sale.screen(), "sale_total_hand_edited"));
}

TEST(Sale, TheFilesMustBeUsable) {
  struct Case {
    const char* name;
    void (*prepare)(const testing::ScratchDir&);
    const char* keys;
  } cases[] = {
      {"no item file",
       [](const testing::ScratchDir& d) { std::filesystem::remove(d.path() / "ITEMS.DAT"); },
       "131"},
      {"the item file a directory",
       [](const testing::ScratchDir& d) {
         std::filesystem::remove(d.path() / "ITEMS.DAT");
         std::filesystem::create_directory(d.path() / "ITEMS.DAT");
       },
       "131"},
      {"the journal a directory, at the sale's start",
       [](const testing::ScratchDir& d) {
         std::filesystem::create_directory(d.path() / "TEMP.DAT");
       },
       "13"},
  };
  for (const auto& c : cases) {
    Sale sale;
    c.prepare(sale.dir);
    int status = -1;
    EXPECT_TRUE(sale.run_keys(c.keys, &status)) << c.name;
    EXPECT_EQ(status, 4) << c.name;
    const std::string text = testing::screen_text(sale.screen());
    EXPECT_NE(text.find("\nERROR-ERROR-ERROR-ERROR-ERROR-ERROR-ERROR"), std::string::npos)
        << c.name;
    EXPECT_NE(text.find("\nPlease refer to error 104 in the documentation."), std::string::npos)
        << c.name;
  }
}

TEST(Sale, AJournalThatCannotBeCreatedGivesError104) {
  // An ordinary user in a folder it may not write to.
  Sale sale;  // made here, so its folder is removed after the child has run
  chmod(sale.dir.path().c_str(), 0755);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::exit(3);
        int status = -1;
        sale.run_keys("131", &status);
        std::exit(status == 4 && !sale.dir.exists("TEMP.DAT") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Sale, AFailingJournalWriteIsReportedNotLost) {
  Sale sale;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Once the first record is in, files may grow no further: the second cannot be written.
  sale.backend.on_present = [&](const con::Screen& screen, std::int64_t) {
    if (sale.journal().size() == 65 &&
        screen.row_text(5).find("Continue/Add") != std::string::npos) {
      rlimit small = old;
      small.rlim_cur = 65;
      setrlimit(RLIMIT_FSIZE, &small);
    }
  };
  int status = -1;
  const bool ended = sale.run_keys(std::string(kToSale) + add("1") + add("2"), &status);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(ended);
  EXPECT_EQ(status, 4);
  EXPECT_NE(
      testing::screen_text(sale.screen()).find("Please refer to error 104 in the documentation."),
      std::string::npos);
  EXPECT_EQ(sale.journal(), item_line(1, "Whole milk, 1 gallon", 389));
}

TEST(Sale, AnOldJournalThatCannotBeDeletedIsEmptiedWhenItHoldsNoSale) {
  // Run as an ordinary user in a folder it may not change, on a journal it may write. A sale
  // in it can be neither archived nor set aside there: it stays, and the new sale does not
  // start. A journal the total reads no record from is emptied as before.
  struct Case {
    const char* name;
    std::string journal;
    int status;
    std::string left;
  } cases[] = {
      {"no record before its Ctrl-Z", "\x1a" + item_line(2, "Left from the last sale", 459), 0,
       item_line(1, "Whole milk, 1 gallon", 389)},
      {"a sale", item_line(2, "Left from the last sale", 459), 4,
       item_line(2, "Left from the last sale", 459)},
  };
  for (const auto& c : cases) {
    Sale sale;  // made here, so its folder is removed after the child has run
    sale.dir.write("TEMP.DAT", c.journal);
    chmod((sale.dir.path() / "TEMP.DAT").c_str(), 0666);
    chmod(sale.dir.path().c_str(), 0755);
    EXPECT_EXIT(
        {
          if (geteuid() == 0 && setuid(65534) != 0) std::exit(3);
          int status = -1;
          sale.run_keys(std::string(kToSale) + add("1") + kTotal + "k" + kLeave, &status);
          std::exit(status == c.status && sale.journal() == c.left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST(Sale, ATotalBeyondTheRangeOfCentsStaysAtItsLargestValue) {
  Sale sale;
  const std::string huge =
      "001 Hand-made record" + std::string(34, ' ') + "99999999999999999999\r\n";
  sale.backend.on_present = [&](const con::Screen& screen, std::int64_t) {
    if (screen.row_text(5).find("1. Continue/Add") != std::string::npos &&
        sale.journal().size() == 65)
      sale.dir.write("TEMP.DAT", huge + huge);
  };
  sale.run_keys(std::string(kToSale) + add("1") + kTotal);
  EXPECT_EQ(sale.reg.total, INT64_MAX);
  EXPECT_NE(testing::screen_text(sale.screen())
                .find("Total............................................."
                      "92233720368547758.07"),
            std::string::npos);
}

}  // namespace
}  // namespace qv
