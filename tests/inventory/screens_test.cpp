// The inventory listing and the product lookup on the headless host.
#include "app/screens.h"

#include <gtest/gtest.h>

#include "inventory/screens.h"
#include "tests/support/harness.h"

namespace qv {
namespace {

using con::ScriptExhausted;
using con::Tone;
using testing::Harness;
using testing::item_file;
using testing::item_line;
using testing::matches_golden;

struct Shop : testing::Shop {
  using testing::Shop::Shop;
  int pauses() const {
    int n = 0;
    for (const Tone& t : speaker.tones()) n += t.hz == 2000 && t.end_ms - t.start_ms == 50;
    return n;
  }
};

std::string lines(int count, bool final_line_end = true) {
  std::string out = item_file(count);
  if (!final_line_end) out.resize(out.size() - 2);
  return out;
}

TEST(Listing, PagesOf23LinesEachEndedByAPauseAndItsTones) {
  struct Case {
    const char* name;
    std::string items;
    int pages;
  } cases[] = {
      {"an empty file: one page with only the pause", "", 1},
      {"30 lines", lines(30), 2},
      {"46 lines with the last line end: a third page of just the pause", lines(46), 3},
      {"46 lines without it: the end is met on the second page", lines(46, false), 2},
      {"a Ctrl-Z ends the file", lines(5) + "\x1a" + lines(40), 1},
  };
  for (const auto& c : cases) {
    Shop shop(c.items);
    EXPECT_FALSE(shop.run_keys("2" + std::string(c.pages, 'k'))) << c.name;
    EXPECT_EQ(shop.pauses(), c.pages) << c.name;
    // After the last page's key the main menu is back.
    EXPECT_TRUE(matches_golden(shop.screen(), "main_menu_after_listing")) << c.name;
  }
}

TEST(Listing, Screens) {
  struct Case {
    const char* golden;
    std::string items;
    std::string keys;
  } cases[] = {
      {"listing_first_page", lines(30), "2"},
      {"listing_second_page", lines(30), "2k"},
      {"listing_no_final_line_end", lines(46, false), "2k"},
      {"listing_long_lines",
       std::string(100, 'w') + "\r\n" + std::string(254, 'x') + "\r\n" + std::string(300, 'y') +
           "\r\nlast\r\n",
       "2"},
      {"listing_control_bytes", std::string("a\x1b[2Jb\tc\0d\r\n\x80\xe9\xfe end\r\n", 22), "2"},
  };
  for (const auto& c : cases) {
    Shop shop(c.items);
    EXPECT_FALSE(shop.run_keys(c.keys)) << c.golden;
    EXPECT_TRUE(matches_golden(shop.screen(), c.golden));
  }
}

TEST(Listing, ItsToneAndTiming) {
  Shop shop(lines(3));
  shop.run_keys("2k");
  // The chirp, two tones before the file is opened, and the page's pause.
  EXPECT_TRUE(testing::matches_golden_tones(shop, "listing"));
}

TEST(Listing, NoItemFileIsError102WithStatus2) {
  for (bool directory : {false, true}) {
    Shop shop("");
    std::filesystem::remove(shop.dir.path() / "ITEMS.DAT");
    if (directory) std::filesystem::create_directory(shop.dir.path() / "ITEMS.DAT");
    int status = -1;
    EXPECT_TRUE(shop.run_keys("2", &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(shop.screen().row_text(1).substr(0, 47),
              "Please refer to error 102 in the documentation.");
    EXPECT_EQ(testing::screen_text(shop.screen()).find_first_not_of(" \n", 47), std::string::npos);
  }
}

const std::string kShop = item_line(1, "Whole milk, 1 gallon", 389) +
                          item_line(2, "Large brown eggs, dozen", 459) +
                          item_line(3, "Cash register, deluxe", 123456791);

TEST(Lookup, Screens) {
  struct Case {
    const char* golden;
    std::string items;
    std::string code;
  } cases[] = {
      {"lookup_found", kShop, "2"},
      {"lookup_not_found", kShop, "4"},
      {"lookup_nine_digit_price", kShop, "3"},
      // Shorter than 54 characters: the price is empty, not the next line's digits.
      {"lookup_short_line", "001 Short\r\n999999999\r\n", "1"},
      {"lookup_exactly_54", std::string("001 ") + std::string(50, 'z') + "\r\n123\r\n", "1"},
  };
  for (const auto& c : cases) {
    Shop shop(c.items);
    EXPECT_FALSE(shop.run_keys("12" + c.code + "\r")) << c.golden;
    EXPECT_TRUE(matches_golden(shop.screen(), c.golden));
  }
}

TEST(Lookup, CodesFindTheirLine) {
  std::string many = item_file(40000);
  many += "040001 and the rest\r\n";  // a line longer than 254 characters counts once
  many.insert(many.size() - 2, std::string(300, '-'));
  many += item_line(2, "After the long line", 777);
  struct Case {
    const char* name;
    std::string code;
    const char* shows;  // in row 13, or "Not Found..."
  } cases[] = {
      {"1", "1", "001 Item number 1 "},
      // A code below 1 names no line.
      {"0", "0", "Not Found..."},
      {"-5", "-5", "Not Found..."},
      {"abc", "abc", "Not Found..."},
      {"Enter alone", "", "Not Found..."},
      {"12abc is 12", "12abc", "012 Item number 12 "},
      {"+3 with a blank", " +3", "003 Item number 3 "},
      {"32768", "32768", "768 Item number 32768 "},
      {"32769", "32769", "769 Item number 32769 "},
      {"40000", "40000", "000 Item number 40000 "},
      {"after a 300-character line", "40002", "002 After the long line"},
      {"past the end", "40003", "Not Found..."},
      {"far past", "99999999999", "Not Found..."},
  };
  Shop shop(many);
  std::string keys;
  for (const auto& c : cases) keys += "12" + c.code + "\rk1";
  shop.backend.keep_key_screens = true;
  shop.run_keys(keys);
  const auto& screens = shop.backend.key_screens();
  // Each lookup: main "1", sale menu "2", the code and Enter, then its result waits (the next key).
  std::size_t wait = 0;
  for (const auto& c : cases) {
    wait += 2 + c.code.size() + 1;
    ASSERT_LT(wait, screens.size()) << c.name;
    EXPECT_NE(screens[wait].row_text(13).find(c.shows), std::string::npos)
        << c.name << ": " << screens[wait].row_text(13);
    wait += 2;  // the key, then the sale menu's "1" back to the main menu
  }
}

TEST(Lookup, TheDotsTake600MsAndAreShownEvenWhenNotFound) {
  Shop shop(kShop);
  shop.run_keys("129\r");
  // Main menu chirp, sale menu chirp, then 20 dots of 30 ms.
  EXPECT_EQ(shop.backend.now_ms(), 44 + 44 + 600);
  EXPECT_NE(shop.screen().row_text(8).find("Searching...................."), std::string::npos);
  EXPECT_NE(shop.screen().row_text(13).find("Not Found..."), std::string::npos);
}

// The item is found while the dots are written: emptied after the second dot, the item file
// has already given up the item's line.
TEST(Lookup, TheItemIsFoundDuringTheDots) {
  Shop shop(item_file(40000));
  bool emptied = false;
  shop.backend.on_present = [&](const con::Screen& s, std::int64_t) {
    if (!emptied && s.row_text(8).find("Searching..") != std::string::npos) {
      std::filesystem::resize_file(shop.dir.path() / "ITEMS.DAT", 0);
      emptied = true;
    }
  };
  shop.run_keys("1239999\r");
  EXPECT_TRUE(emptied);
  EXPECT_NE(shop.screen().row_text(13).find("999 Item number 39999 "), std::string::npos)
      << shop.screen().row_text(13);
  EXPECT_EQ(shop.backend.now_ms(), 44 + 44 + 600);
}

TEST(Lookup, NoItemFileIsError101WithStatus1OverTheSaleMenu) {
  Shop shop("");
  std::filesystem::remove(shop.dir.path() / "ITEMS.DAT");
  int status = -1;
  EXPECT_TRUE(shop.run_keys("12", &status));
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(matches_golden(shop.screen(), "error_101"));
}

TEST(Lookup, ALongCodeIsCutToItsField) {
  Shop shop(kShop);
  shop.run_keys(
      "12"
      "0000000012345\r");
  // The four keys past the field are refused with a tone each; the code is 000000001.
  EXPECT_NE(shop.screen().row_text(5).find("Enter Product Code: 000000001 "), std::string::npos);
  EXPECT_NE(shop.screen().row_text(13).find("001 Whole milk"), std::string::npos);
  int refusals = 0;
  for (const Tone& t : shop.speaker.tones()) refusals += t.hz == con::kRefuseHz;
  EXPECT_EQ(refusals, 4);
}

}  // namespace
}  // namespace qv
