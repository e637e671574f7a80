// The point of sale on the headless host: the sale menu, the sale screen, add item, the total.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "app/screens.h"
#include "inventory/convert.h"
#include "inventory/item_line.h"
#include "sale/screens.h"
#include "tests/support/harness.h"
#include "tests/support/root.h"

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

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Sale : testing::Shop {
  explicit Sale(std::string_view items = kItems) : Shop(items) {}
};

TEST(Sale, AWholeSaleJournalsEachItemAndTotalsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> codes;
    std::string journal;
    std::int64_t total;
    std::string items = kItems;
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
      {"codes below 1 ring up nothing", {"", "0", "-5", "abc", "-0"}, "", 0},
      {"a sign, blanks or text after the digits keep the code",
       {"+2", " 3", "1abc"},
       item_line(2, "Large brown eggs, dozen", 459) + item_line(3, "Sourdough bread loaf", 549) +
           item_line(1, "Whole milk, 1 gallon", 389),
       1397},
      // Past what a 16-bit count of lines reaches; item N of item_file costs 100 + N cents.
      {"the first line past 65,536",
       {"65537", "65536"},
       item_line(537, "Item number 65537", 65637) + item_line(536, "Item number 65536", 65636),
       65637 + 65636,
       testing::item_file(65537)},
  };
  for (const auto& c : cases) {
    Sale sale(c.items);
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
      {"main_menu_after_sale", "11"},  // the sale menu's boxes stand in column 80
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
    // A blank row between the banner and the reference.
    EXPECT_NE(text.find("\n\nPlease refer to error 104 in the documentation."), std::string::npos)
        << c.name;
  }
}

TEST(Sale, AJournalThatCannotBeCreatedGivesError104) {
  QV_NEEDS_ROOT("mounts the shop folder read-only, as no one may write it");
  Sale sale;  // made here, so its folder is removed after the child has run
  EXPECT_EXIT(
      {
        testing::read_only_folder(sale.dir.path());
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
  QV_NEEDS_ROOT("mounts the shop folder read-only, its journal still writable");
  // A folder no one may change, a journal that may be written. A sale in it can be neither
  // archived nor set aside there: it stays, and the new sale does not start. A journal the
  // total reads no record from is emptied as before.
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
    EXPECT_EXIT(
        {
          testing::read_only_folder(sale.dir.path(), {sale.dir.path() / "TEMP.DAT"});
          int status = -1;
          sale.run_keys(std::string(kToSale) + add("1") + kTotal + "k" + kLeave, &status);
          std::exit(status == c.status && sale.journal() == c.left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

// The price add item shows is the price the sale total charges for that record, whatever the
// item line's layout.
TEST(Sale, ThePriceShownIsThePriceCharged) {
  const std::string head = inv::item_head("001", "Price field test");
  auto line = [&](std::string price) { return head + price + "\r\n"; };
  struct Case {
    const char* name;
    std::string line;
    std::int64_t charged;
  } cases[] = {
      {"well-formed", item_line(1, "Whole milk, 1 gallon", 389), 389},
      {"nine digits from column 55", line("123456789"), 123456789},
      {"a price field of 10 characters", line("1234567890"), 1234567890},
      {"a price field of 11 characters", line("00000002500"), 250},
      {"a price field of 12 characters", line("123456789012"), 1234567890},
      {"blanks then ten digits", line("  1234567890"), 12345678},
      {"text after the price", line("      149 each"), 149},
      {"a line of 54 characters", head + "\r\n", 0},
      {"a short line", "001 Short\r\n", 0},
      {"a price with a sign and a point", line("-12.5"), -13},
  };
  for (const auto& c : cases) {
    Sale sale(c.line);
    sale.backend.keep_key_screens = true;
    sale.run_keys(std::string(kToSale) + add("1") + kTotal);
    ASSERT_GE(sale.backend.key_screens().size(), 6u) << c.name;
    // The last amount on add item's rows (a short line puts it on the row below).
    const con::Screen& wait = sale.backend.key_screens()[5];
    std::string shown;
    const std::string rows = wait.row_text(8) + " " + wait.row_text(9);
    for (std::size_t at = 0; at < rows.size();) {
      const std::size_t end = rows.find_first_not_of("-0123456789.", at);
      const std::string word = rows.substr(at, end - at);
      const std::size_t point = word.find('.');
      if (point != std::string::npos && point + 3 == word.size() && point > 0) shown = word;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    EXPECT_EQ(sale.reg.total, c.charged) << c.name;
    EXPECT_EQ(shown, inv::format_cents(c.charged)) << c.name << ": add item showed " << shown;
  }
}

// TEMP.DAT is only ever a plain file of the folder's own: a link or anything else at its place
// cannot be opened, and nothing is written or shown through it.
TEST(Sale, TheJournalIsNeverUsedThroughALink) {
  testing::ScratchDir outside;
  const std::filesystem::path target = outside.path() / "profile";
  const std::string kept = "# a file outside the shop folder\n";
  struct Case {
    const char* name;
    void (*plant)(const std::filesystem::path& journal, const std::filesystem::path& target);
    bool target_exists;
  } cases[] = {
      {"a link to a file outside", [](auto& j, auto& t) { std::filesystem::create_symlink(t, j); },
       true},
      {"a link to a path that does not exist",
       [](auto& j, auto& t) { std::filesystem::create_symlink(t, j); }, false},
      {"a link to a link",
       [](auto& j, auto& t) {
         std::filesystem::create_symlink(t, j.parent_path() / "other");
         std::filesystem::create_symlink("other", j);
       },
       true},
      {"a FIFO", [](auto& j, auto&) { mkfifo(j.c_str(), 0600); }, false},
      {"a folder", [](auto& j, auto&) { std::filesystem::create_directory(j); }, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(target);
    if (c.target_exists) outside.write("profile", kept);
    for (const char* keys : {"1", "2"}) {  // add item, then (in a second run) the sale total
      Sale sale;
      bool planted = false;
      sale.backend.on_present = [&](const con::Screen& screen, std::int64_t) {
        if (!planted && screen.row_text(5).find("1. Continue/Add") != std::string::npos) {
          c.plant(sale.dir.path() / "TEMP.DAT", target);
          planted = true;
        }
      };
      int status = -1;
      const bool ended = sale.run_keys(std::string(kToSale) + keys, &status);
      const std::string text = testing::screen_text(sale.screen());
      if (*keys == '1') {
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(status, 4) << c.name;
        EXPECT_NE(text.find("Please refer to error 104 in the documentation."), std::string::npos)
            << c.name;
      } else {
        EXPECT_NE(text.find("Please refer to error 105 in the docume"), std::string::npos)
            << c.name;
        EXPECT_EQ(text.find("outside the shop"), std::string::npos) << c.name;
      }
      EXPECT_EQ(std::filesystem::exists(target), c.target_exists) << c.name << ", key " << keys;
      if (c.target_exists) {
        EXPECT_EQ(outside.read("profile"), kept) << c.name << ", key " << keys;
      }
    }
  }
}

// A record that cannot be written whole is taken back: error 104, status 4, and the journal
// holds whole records only. The room ends inside the second record: a file-size limit 30 bytes
// into it, or a full 64 KiB tmpfs 1 byte into it.
void expect_a_cut_record_taken_back(bool tmpfs) {
  const std::string first = item_line(1, "Whole milk, 1 gallon", 389);
  ASSERT_EQ(first.size(), 65u);
  Sale sale;
  const std::filesystem::path mnt = sale.dir.path() / "disk";
  std::filesystem::create_directory(mnt);
  if (tmpfs) {
    ASSERT_EQ(testing::private_mounts(), "");
    ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  }
  sale.reg.dir = mnt;
  write_file(mnt / "ITEMS.DAT", kItems);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  std::string expected = first;
  // Once the first record is in, the room ends inside the second.
  sale.backend.on_present = [&](const con::Screen& screen, std::int64_t) {
    if (screen.row_text(5).find("Continue/Add") == std::string::npos) return;
    const std::string journal = read_file(mnt / "TEMP.DAT");
    if (journal != first) return;
    if (!tmpfs) {
      rlimit small = old;
      small.rlim_cur = 65 + 30;
      setrlimit(RLIMIT_FSIZE, &small);
      return;
    }
    // 63 records leave one byte of the journal's page; a filler takes every other page.
    std::string records;
    for (int i = 0; i < 63; ++i) records += first;
    write_file(mnt / "TEMP.DAT", records);
    expected = records;
    std::string filler(4096, 'f');
    std::FILE* f = std::fopen((mnt / "filler").c_str(), "wb");
    while (f && std::fwrite(filler.data(), 1, filler.size(), f) == filler.size() &&
           std::fflush(f) == 0) {
    }
    if (f) std::fclose(f);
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
  EXPECT_EQ(read_file(mnt / "TEMP.DAT"), expected);
  if (tmpfs) umount(mnt.c_str());
}

TEST(Sale, ARecordCutByAFileSizeLimitIsTakenBack) {
  expect_a_cut_record_taken_back(false);
}

TEST(Sale, ARecordCutByAFullDiskIsTakenBack) {
  QV_NEEDS_ROOT("mounts a 64 KiB tmpfs to fill");
  expect_a_cut_record_taken_back(true);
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
