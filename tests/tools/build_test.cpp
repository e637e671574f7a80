// Building the item file from CSV: rows laid out in their columns, bad rows refused by line,
// and the result read back the way the product lookup reads it.
#include "tools/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "inventory/convert.h"
#include "inventory/items.h"
#include "tests/support/files.h"
#include "tools/check.h"

namespace tools {
namespace {

BuildResult build(const std::string& csv) {
  std::istringstream in(csv);
  return build_items(in);
}

struct Shown {
  std::string text;  // the lookup's text piece, columns 1-54, line end dropped
  std::int64_t cents;
};

// What the product lookup shows for `code`: its two reads after finding the line.
std::optional<Shown> look_up(const std::string& items, std::int32_t code) {
  auto file = inv::DosFile::from_descriptor(qv::testing::memory_file(items));
  if (!inv::find_item(*file, code)) return std::nullopt;
  auto pieces = inv::read_pieces(*file, inv::kLookupPieces);
  if (!pieces) return std::nullopt;
  return Shown{pieces->text[0], inv::to_cents(pieces->text[1])};
}

std::string padded(const std::string& s, std::size_t width) {
  return s + std::string(width - s.size(), ' ');
}

TEST(Build, ItemsReadBackThroughTheLookup) {
  const BuildResult result = build(
      "Item,Description,Price\r\n"
      "1,Whole milk,389\r\n"
      "2,\"Eggs, large, dozen\",4.59\r\n"
      "\r\n"
      "  30 , \"12\"\" pizza\" , .5\r\n"
      "999,Caf\xc3\xa9 cr\xc3\xa8me \xc2\xbd price,999999999\r\n"
      "AB,Gift card,7\r\n"
      "4,Rounded up,3.8\r\n");
  ASSERT_TRUE(result.refused.empty()) << result.refused[0].message;
  EXPECT_EQ(result.header_line, 1u);
  EXPECT_EQ(result.count, 6u);
  EXPECT_TRUE(check_items(result.items).empty()) << check_items(result.items)[0].message;

  const struct {
    std::int32_t code;
    const char* number;
    std::string description;  // code page 437
    std::int64_t cents;
  } items[] = {
      {1, "001", "Whole milk", 389},
      {2, "002", "Eggs, large, dozen", 459},
      {3, "030", "12\" pizza", 50},
      {4, "999",
       "Caf\x82 cr\x8a"
       "me \xab price",
       999999999},
      {5, " AB", "Gift card", 7},
      {6, "004", "Rounded up", 380},
  };
  for (const auto& it : items) {
    const auto shown = look_up(result.items, it.code);
    ASSERT_TRUE(shown) << "code " << it.code;
    EXPECT_EQ(shown->text, std::string(it.number) + " " + padded(it.description, 49) + " ")
        << "code " << it.code;
    EXPECT_EQ(shown->cents, it.cents) << "code " << it.code;
  }
  EXPECT_FALSE(look_up(result.items, 7)) << "one line per row, no more";
}

TEST(Build, BadRowsAreRefusedByLine) {
  const struct {
    const char* name;
    const char* row;
    const char* says;
  } cases[] = {
      {"two fields", "1,Milk", "2 fields, 3 needed"},
      {"four fields", "1,Milk,389,extra", "4 fields"},
      {"semicolons", "1;Milk;389", "separate them with commas"},
      {"number of 4 characters", "1234,Milk,389", "at most 3"},
      {"empty number", " ,Milk,389", "item number is empty"},
      {"description of 50", "1,xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx,389",
       "50 characters"},
      {"no code page 437 glyph",
       "1,\xc5\x81\xc3\xb3"
       "d\xc5\xba,389",
       "U+0141"},
      {"glyph of a control code", "1,\xe2\x99\xaa music,389", "control code 0x0D"},
      {"control character", "1,Milk\tjug,389", "control character U+0009"},
      {"not UTF-8", "1,Caf\xe9,389", "not UTF-8"},
      {"negative price", "1,Milk,-3.89", "negative"},
      {"three decimals", "1,Milk,3.899", "more than two decimals"},
      {"10 digits of cents", "1,Milk,1234567890", "too large"},
      {"10 digits as dollars", "1,Milk,12345678.90", "too large"},
      {"decimal comma", "1,Milk,3,89", "4 fields"},
      {"price with a currency sign", "1,Milk,$3.89", "not a number"},
      {"point without decimals", "1,Milk,3.", "not a number"},
      {"empty price", "1,Milk,", "price is empty"},
      {"quote not closed", "1,\"Milk,389", "not closed"},
      {"text after a quote", "1,\"Milk\" jug,389", "after the closing quote"},
      // A byte order mark is passed over on the first row only; later it is text of the row.
      {"byte order mark after the first row",
       "\xEF\xBB\xBF"
       "2,Milk,389",
       "U+FEFF"},
  };
  for (const auto& c : cases) {
    const BuildResult result = build(std::string("1,Bread,249\n") + c.row + "\n3,Butter,629\n");
    ASSERT_EQ(result.refused.size(), 1u) << c.name;
    EXPECT_EQ(result.refused[0].line, 2u) << c.name;
    EXPECT_NE(result.refused[0].message.find(c.says), std::string::npos)
        << c.name << ": " << result.refused[0].message;
  }
}

TEST(Build, EveryFaultOfARowIsNamed) {
  const BuildResult result = build("1234,Milk\xc5\x81,-1\n");
  ASSERT_EQ(result.refused.size(), 3u);
  for (const auto& r : result.refused) EXPECT_EQ(r.line, 1u) << r.message;
}

TEST(Build, HeaderOnlyOnTheFirstRow) {
  // A later row without digits in its price is a bad row, not a header.
  const BuildResult result = build("1,Bread,249\nNumber,Description,Price\n");
  EXPECT_FALSE(result.header_line);
  ASSERT_FALSE(result.refused.empty());
  for (const auto& r : result.refused) EXPECT_EQ(r.line, 2u) << r.message;
}

// A first row is a header only when nothing in it reads as a value; otherwise it is an item,
// and a bad one is refused rather than skipped (which would move every later item's code).
TEST(Build, FirstRowIsAHeaderOnlyWhenItPlainlyIsOne) {
  const struct {
    const char* row;
    bool header;
    bool refused;
  } cases[] = {
      {"Number,Description,Price", true, false},
      {"#,Item,Price ($)", true, false},
      {"\"item\",\"description\",\"price\"", true, false},
      {"1,Milk,TBD", false, true},
      {"Item 1,Description,Price", false, true},
      {"No.,Milk,2.49", false, false},
      // A byte order mark before the first row is not part of it.
      {"\xEF\xBB\xBFNumber,Description,Price", true, false},
      {"\xEF\xBB\xBF"
       "1,Milk,2.49",
       false, false},
  };
  for (const auto& c : cases) {
    const BuildResult result = build(std::string(c.row) + "\n2,Bread,2.49\n");
    EXPECT_EQ(result.header_line.has_value(), c.header) << c.row;
    EXPECT_EQ(!result.refused.empty(), c.refused) << c.row;
    if (c.refused) {
      EXPECT_EQ(result.refused[0].line, 1u) << c.row;
    }
    EXPECT_EQ(result.ok(), !c.refused) << c.row;
    if (result.ok()) {
      EXPECT_EQ(result.count, c.header ? 1u : 2u) << c.row;
    }
  }
}

// A whole number's unit depends on the column: alone, whole numbers are cents; beside decimals
// the build waits for the owner to say which they are.
TEST(Build, WholeNumbersBesideDecimalsNeedAUnit) {
  const struct {
    const char* name;
    const char* prices;  // one row each
    WholePrices whole;
    bool mixed;
    std::vector<std::int64_t> cents;  // when built
  } cases[] = {
      {"whole numbers only are cents", "389,2", WholePrices::unsaid, false, {389, 2}},
      {"decimals only", "3.89,2.00", WholePrices::unsaid, false, {389, 200}},
      {"mixed, unsaid", "1.49,2", WholePrices::unsaid, true, {}},
      {"mixed, as cents", "1.49,2", WholePrices::cents, false, {149, 2}},
      {"mixed, as dollars", "1.49,2", WholePrices::dollars, false, {149, 200}},
      {"a zero is either", "1.49,0,000", WholePrices::unsaid, false, {149, 0, 0}},
      {"dollars up to 7 digits", "9999999", WholePrices::dollars, false, {999999900}},
  };
  for (const auto& c : cases) {
    std::string csv;
    std::istringstream prices(c.prices);
    for (std::string p; std::getline(prices, p, ',');) csv += "1,Item," + p + "\n";
    std::istringstream in(csv);
    const BuildResult result = build_items(in, {c.whole});
    ASSERT_TRUE(result.refused.empty()) << c.name << ": " << result.refused[0].message;
    EXPECT_EQ(result.mixed.has_value(), c.mixed) << c.name;
    EXPECT_EQ(result.ok(), !c.mixed) << c.name;
    if (result.mixed) {
      EXPECT_EQ(result.mixed->decimal_line, 1u) << c.name;
      EXPECT_EQ(result.mixed->whole_line, 2u) << c.name;
      EXPECT_EQ(result.mixed->whole, "2") << c.name;
      continue;
    }
    for (std::size_t i = 0; i < c.cents.size(); ++i) {
      const auto shown = look_up(result.items, static_cast<std::int32_t>(i + 1));
      ASSERT_TRUE(shown) << c.name << ", row " << i + 1;
      EXPECT_EQ(shown->cents, c.cents[i]) << c.name << ", row " << i + 1;
    }
    EXPECT_EQ(result.lowest, *std::min_element(c.cents.begin(), c.cents.end())) << c.name;
    EXPECT_EQ(result.highest, *std::max_element(c.cents.begin(), c.cents.end())) << c.name;
  }
  std::string error;
  EXPECT_FALSE(parse_price("10000000", error, WholePrices::dollars));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// After 999 the number column cannot count on: the message says what to put there.
TEST(Build, NumberPast999SaysWhatToPutThere) {
  const BuildResult result = build("1000,Milk,389\n");
  ASSERT_EQ(result.refused.size(), 1u);
  EXPECT_NE(result.refused[0].message.find("after 999 use a label of 3 characters"),
            std::string::npos)
      << result.refused[0].message;
  EXPECT_TRUE(build("A01,Milk,389\n***,Eggs,459\n").ok());
}

TEST(Build, PriceForms) {
  const struct {
    const char* text;
    std::int64_t cents;
  } cases[] = {
      {"0", 0},
      {"389", 389},
      {"000000000389", 389},
      {"3.89", 389},
      {"3.8", 380},
      {".50", 50},
      {"0.05", 5},
      {"999999999", 999999999},
      {"9999999.99", 999999999},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(parse_price(c.text, error), c.cents) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace tools
