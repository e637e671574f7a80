// Product codes across rebuilds: a code column places each item on its line, a rebuild that
// would give a code another item is caught, and an exported item file builds to the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/item_line.h"
#include "tools/build.h"
#include "tools/check.h"
#include "tools/export.h"

namespace tools {
namespace {

BuildResult build(const std::string& csv) {
  std::istringstream in(csv);
  return build_items(in);
}

// Each line's item number and description, columns 1-53 without trailing blanks.
std::vector<std::string> items_of(const std::string& items) {
  std::vector<std::string> out;
  for (const std::string& line : register_lines(items)) {
    std::string item = line.substr(0, inv::kDescription.last);
    item.erase(item.find_last_not_of(' ') + 1);
    out.push_back(item);
  }
  return out;
}

std::vector<std::uint64_t> codes_of(const std::vector<CodeChange>& changes) {
  std::vector<std::uint64_t> out;
  for (const auto& c : changes) out.push_back(c.code);
  return out;
}

constexpr char kCoded[] =
    "code,number,description,price\n"
    "1,001,Milk,3.89\n"
    "2,002,Eggs,4.59\n"
    "3,003,Bread,2.49\n";
constexpr char kPlain[] =
    "1,Milk,3.89\n"
    "2,Eggs,4.59\n"
    "3,Bread,2.49\n";

// The owner's edits to a sheet, and what a rebuild over the file built from the sheet before
// writes, or refuses.
TEST(Codes, SpreadsheetEditsAgainstWhatARebuildDoes) {
  const struct {
    const char* name;
    const char* before;          // the sheet the item file was built from
    std::string after;           // the sheet as edited
    std::uint64_t refused_line;  // 0: built
    const char* says;
    std::vector<std::string> items;  // by code, when built
    std::vector<std::uint64_t> moved, gone, placeholders;
  } cases[] = {
      {"a deleted row, with codes",
       kCoded,
       "code,number,description,price\n1,001,Milk,3.89\n3,003,Bread,2.49\n",
       0,
       "",
       {"001 Milk", "--- (no item)", "003 Bread"},
       {},
       {2},
       {2}},
      {"a deleted row, without codes",
       kPlain,
       "1,Milk,3.89\n3,Bread,2.49\n",
       0,
       "",
       {"001 Milk", "003 Bread"},
       {2},
       {3},
       {}},
      {"the last row deleted, without codes",
       kPlain,
       "1,Milk,3.89\n2,Eggs,4.59\n",
       0,
       "",
       {"001 Milk", "002 Eggs"},
       {},
       {3},
       {}},
      {"a reordered sheet, with codes",
       kCoded,
       "price,description,number,code\n2.49,Bread,003,3\n3.89,Milk,001,1\n4.59,Eggs,002,2\n",
       0,
       "",
       {"001 Milk", "002 Eggs", "003 Bread"},
       {},
       {},
       {}},
      {"a reordered sheet, without codes",
       kPlain,
       "3,Bread,2.49\n1,Milk,3.89\n2,Eggs,4.59\n",
       0,
       "",
       {"003 Bread", "001 Milk", "002 Eggs"},
       {1, 2, 3},
       {},
       {}},
      {"a sheet that had no codes given its codes",
       kPlain,
       kCoded,
       0,
       "",
       {"001 Milk", "002 Eggs", "003 Bread"},
       {},
       {},
       {}},
      {"a duplicate code",
       kCoded,
       "code,number,description,price\n1,001,Milk,3.89\n2,002,Eggs,4.59\n1,004,Butter,6.29\n",
       4,
       "code 1 is already the code of line 2",
       {},
       {},
       {},
       {}},
      {"a gap of 1000 codes",
       kCoded,
       std::string(kCoded) + "1004,004,Butter,6.29\n",
       0,
       "",
       {},  // 1004 lines, looked at below
       {},
       {},
       {}},
      {"a gap of 1001 codes",
       kCoded,
       std::string(kCoded) + "1005,004,Butter,6.29\n",
       5,
       "code 1005 leaves codes 4 to 1004 without an item, more than 1000 in a row",
       {},
       {},
       {},
       {}},
      {"a first code past the limit",
       kCoded,
       "code,number,description,price\n10017,017,Milk,3.89\n",
       2,
       "leaves codes 1 to 10016 without an item",
       {},
       {},
       {},
       {}},
      {"a renamed item",
       kCoded,
       "code,number,description,price\n1,001,Milk,3.89\n2,002,\"Eggs, large\",4.59\n"
       "3,003,Bread,2.49\n",
       0,
       "",
       {"001 Milk", "002 Eggs, large", "003 Bread"},
       {2},
       {},
       {}},
      {"a renumbered item",
       kPlain,
       "1,Milk,3.89\n12,Eggs,4.59\n3,Bread,2.49\n",
       0,
       "",
       {"001 Milk", "012 Eggs", "003 Bread"},
       {2},
       {},
       {}},
      {"a price change",
       kCoded,
       "code,number,description,price\n1,001,Milk,3.99\n2,002,Eggs,4.59\n3,003,Bread,2.49\n",
       0,
       "",
       {"001 Milk", "002 Eggs", "003 Bread"},
       {},
       {},
       {}},
      {"a new item at the end, without codes",
       kPlain,
       std::string(kPlain) + "4,Butter,6.29\n",
       0,
       "",
       {"001 Milk", "002 Eggs", "003 Bread", "004 Butter"},
       {},
       {},
       {}},
      {"a new item on a free code",
       "code,number,description,price\n1,001,Milk,3.89\n3,003,Bread,2.49\n",
       kCoded,
       0,
       "",
       {"001 Milk", "002 Eggs", "003 Bread"},
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    const BuildResult before = build(c.before);
    ASSERT_TRUE(before.ok()) << c.name;
    const BuildResult after = build(c.after);
    if (c.refused_line != 0) {
      ASSERT_EQ(after.refused.size(), 1u) << c.name;
      EXPECT_EQ(after.refused[0].line, c.refused_line) << c.name;
      EXPECT_NE(after.refused[0].message.find(c.says), std::string::npos)
          << c.name << ": " << after.refused[0].message;
      EXPECT_FALSE(after.ok()) << c.name;
      continue;
    }
    ASSERT_TRUE(after.ok()) << c.name << ": " << after.refused[0].message;
    EXPECT_TRUE(check_items(after.items).empty()) << c.name;
    if (!c.items.empty()) {
      EXPECT_EQ(items_of(after.items), c.items) << c.name;
      EXPECT_EQ(after.placeholders, c.placeholders) << c.name;
    }
    const CodeChanges changes = compare_codes(before.items, after.items);
    EXPECT_EQ(codes_of(changes.moved), c.moved) << c.name;
    EXPECT_EQ(codes_of(changes.gone), c.gone) << c.name;
  }

  // The gap of 1000: codes 4 to 1003 hold the placeholder, then the item.
  const BuildResult gap = build(std::string(kCoded) + "1004,004,Butter,6.29\n");
  ASSERT_TRUE(gap.ok());
  EXPECT_EQ(gap.lines, 1004u);
  EXPECT_EQ(gap.count, 4u);
  ASSERT_EQ(gap.placeholders.size(), 1000u);
  EXPECT_EQ(gap.placeholders.front(), 4u);
  EXPECT_EQ(gap.placeholders.back(), 1003u);
  const auto lines = items_of(gap.items);
  EXPECT_EQ(lines[1002], "--- (no item)");
  EXPECT_EQ(lines[1003], "004 Butter");
}

TEST(Codes, TheChangeSaysWhatTheCodeSoldAndSells) {
  const CodeChanges changes =
      compare_codes(build(kPlain).items, build("1,Milk,3.89\n3,Bread,2.49\n").items);
  ASSERT_EQ(changes.moved.size(), 1u);
  EXPECT_EQ(changes.moved[0].was, "002 Eggs");
  EXPECT_EQ(changes.moved[0].now, "003 Bread");
  ASSERT_EQ(changes.gone.size(), 1u);
  EXPECT_EQ(changes.gone[0].was, "003 Bread");
  EXPECT_EQ(changes.gone[0].now, "");
}

// Item files as an editor may leave them, compared code by code.
TEST(Codes, ComparingItemFiles) {
  const std::string milk = inv::lay_out_item(1, "Milk", 389) + "\r\n";
  const std::string eggs = inv::lay_out_item(2, "Eggs", 459) + "\r\n";
  const std::string none = placeholder_line() + "\r\n";
  const struct {
    const char* name;
    std::string before, after;
    std::vector<std::uint64_t> moved, gone;
  } cases[] = {
      {"the same file", milk + eggs, milk + eggs, {}, {}},
      {"line ends in LF alone before", inv::lay_out_item(1, "Milk", 389) + "\n", milk, {}, {}},
      {"a price written wider",
       inv::lay_out_item(1, "Milk", 389) + "\r\n",
       inv::lay_out_item(1, "Milk", 1389) + "\r\n",
       {},
       {}},
      {"a blank line sold nothing", "\r\n" + eggs, milk + eggs, {}, {}},
      {"a placeholder sold nothing", none + eggs, milk + eggs, {}, {}},
      {"an item now a placeholder", milk + eggs, none + eggs, {}, {1}},
      {"an item now a blank line", milk + eggs, "\r\n" + eggs, {}, {1}},
      {"an item past the new end", milk + eggs, milk, {}, {2}},
      {"nothing before", "", milk, {}, {}},
      {"a Ctrl-Z ends the file before", milk + "\x1a" + eggs, milk + milk, {}, {}},
      {"two items swapped", milk + eggs, eggs + milk, {1, 2}, {}},
  };
  for (const auto& c : cases) {
    const CodeChanges changes = compare_codes(c.before, c.after);
    EXPECT_EQ(codes_of(changes.moved), c.moved) << c.name;
    EXPECT_EQ(codes_of(changes.gone), c.gone) << c.name;
  }
}

TEST(Codes, HeaderNamesTheColumns) {
  using K = Header::Kind;
  const struct {
    std::vector<std::string> fields;
    K kind;
    std::vector<std::size_t> at;  // code (or 9 for none), number, description, price, count
    const char* says;             // for a bad header
  } cases[] = {
      {{"code", "number", "description", "price"}, K::named, {0, 1, 2, 3, 4}, ""},
      {{"Price", "Description", "Number"}, K::named, {9, 2, 1, 0, 3}, ""},
      {{"CODE", " Number ", "description", "PRICE"}, K::named, {0, 1, 2, 3, 4}, ""},
      {{"description", "code", "price", "number"}, K::named, {1, 3, 0, 2, 4}, ""},
      {{"number", "description", "price"}, K::named, {9, 0, 1, 2, 3}, ""},
      {{"Item", "Description", "Price"}, K::positional, {9, 0, 1, 2, 3}, ""},
      {{"#", "Item", "Price ($)"}, K::positional, {9, 0, 1, 2, 3}, ""},
      {{"1", "Milk", "389"}, K::none, {9, 0, 1, 2, 3}, ""},
      {{"Item 1", "Description", "Price"}, K::none, {9, 0, 1, 2, 3}, ""},
      {{"code", "number", "description"}, K::bad, {}, "no 'price' column"},
      {{"code", "number", "description", "price", "notes"}, K::bad, {}, "'notes' is none of"},
      {{"Code", "Item", "Description", "Price"}, K::bad, {}, "'Item' is none of"},
      {{"code", "number", "number", "description", "price"}, K::bad, {}, "'number' twice"},
      {{"number", "description", "price", "notes"}, K::bad, {}, "'notes'"},
  };
  for (const auto& c : cases) {
    std::string row;
    for (const auto& f : c.fields) row += f + ",";
    const Header header = read_header(c.fields);
    EXPECT_EQ(header.kind, c.kind) << row;
    if (c.kind == K::bad) {
      EXPECT_NE(header.error.find(c.says), std::string::npos) << row << ": " << header.error;
      continue;
    }
    const CsvColumns& at = header.columns;
    EXPECT_EQ(at.code.value_or(9), c.at[0]) << row;
    EXPECT_EQ(at.number, c.at[1]) << row;
    EXPECT_EQ(at.description, c.at[2]) << row;
    EXPECT_EQ(at.price, c.at[3]) << row;
    EXPECT_EQ(at.count, c.at[4]) << row;
  }
}

TEST(Codes, CodeForms) {
  const struct {
    const char* text;
    std::uint64_t code;  // 0: refused
    const char* says;
  } cases[] = {
      {"1", 1, ""},
      {"007", 7, ""},
      {"999999999", 999999999, ""},
      {"0000999999999", 999999999, ""},
      {"", 0, "code is empty"},
      {"0", 0, "is zero"},
      {"000", 0, "is zero"},
      {"-1", 0, "not a whole number"},
      {"1.5", 0, "not a whole number"},
      {"1e3", 0, "not a whole number"},
      {"1000000000", 0, "too large"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto code = parse_code(c.text, error);
    EXPECT_EQ(code.value_or(0), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
  }
}

// Rows under a header that names the columns: refused by line as the columns name them.
TEST(Codes, RowsUnderANamingHeader) {
  const struct {
    const char* name;
    const char* csv;
    std::vector<std::uint64_t> lines;  // refused
    const char* says;                  // in the first refusal
  } cases[] = {
      {"a field short",
       "code,number,description,price\n1,001,Milk\n",
       {2},
       "3 fields, 4 needed: code, number, description, price"},
      {"the header's order",
       "price,code,description,number\n3.89,1,Milk\n",
       {2},
       "4 needed: price, code, description, number"},
      {"an empty code", "code,number,description,price\n,001,Milk,3.89\n", {2}, "code is empty"},
      {"a code and a price wrong",
       "code,number,description,price\nx,001,Milk,-1\n",
       {2, 2},
       "code 'x' is not a whole number"},
      {"a bad header stops the build",
       "code,item,description,price\n1,001,Milk,3.89\n",
       {1},
       "'item' is none of"},
      {"a refused row's code still counts",
       "code,number,description,price\n1,0001,Milk,3.89\n"
       "1,002,Eggs,4.59\n",
       {2, 3},
       "at most 3"},
  };
  for (const auto& c : cases) {
    const BuildResult result = build(c.csv);
    ASSERT_FALSE(result.refused.empty()) << c.name;
    std::vector<std::uint64_t> lines;
    for (const auto& r : result.refused) lines.push_back(r.line);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_NE(result.refused[0].message.find(c.says), std::string::npos)
        << c.name << ": " << result.refused[0].message;
  }
}

TEST(Codes, RegisterLines) {
  const struct {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r\n", {"ab"}},
      {"a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"a\r\nb\x1a", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(register_lines(c.bytes), c.lines) << c.bytes;
}

TEST(Export, FieldsReadBackAsWritten) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"Milk", "Milk"},
      {"Milk, 1 gallon", "\"Milk, 1 gallon\""},
      {"12\" pizza", "\"12\"\" pizza\""},
      {" indented", "\" indented\""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv_field(c.text), c.field) << c.text;
    std::string error;
    const auto fields = split_csv(csv_field(c.text) + ",x", error);
    ASSERT_TRUE(fields) << c.text << ": " << error;
    EXPECT_EQ((*fields)[0], c.text);
  }
}

// export, then build: the same bytes.
void expect_round_trip(const std::string& items, const std::string& name) {
  const ExportResult exported = export_items(items);
  EXPECT_TRUE(exported.differ.empty())
      << name << ": line " << exported.differ[0].line << ": " << exported.differ[0].message;
  const BuildResult built = build(exported.csv);
  ASSERT_TRUE(built.ok()) << name << ": " << built.refused[0].message;
  EXPECT_TRUE(built.coded) << name;
  EXPECT_TRUE(built.items == items) << name << ": the rebuilt file differs";
  EXPECT_TRUE(compare_codes(items, built.items).moved.empty()) << name;
}

TEST(Export, TheDemoFileBuildsBackByteForByte) {
  std::ifstream in(QUINTAVO_DEMO_ITEMS, std::ios::binary);
  ASSERT_TRUE(in) << QUINTAVO_DEMO_ITEMS;
  const std::string items((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(items.empty());
  const ExportResult exported = export_items(items);
  EXPECT_EQ(exported.rows, 48u);
  EXPECT_EQ(exported.csv.substr(0, exported.csv.find('\n', 31) + 1),
            "code,number,description,price\n1,001,\"Whole milk, 1 gallon\",3.89\n");
  expect_round_trip(items, "demo");
}

// 100,000 lines of every kind build writes: labels past 999, quotes, commas, leading blanks,
// code page 437 glyphs, prices from 0 to 9 digits, placeholders inside and at the end.
TEST(Export, ALargeFileBuildsBackByteForByte) {
  const char* const labels[] = {"A01", "***", "Z", "x,y", "\"q", "1-2"};
  const char* const texts[] = {"Plain item",
                               "Milk, 1 gallon",
                               "12\" pizza",
                               "  indented",
                               "Caf\x82 cr\x8a"
                               "me \xab price",
                               "\xc9\xcd\xbb box"};
  const std::int64_t prices[] = {0, 5, 389, 100000, 999999999};
  std::string items;
  const std::string placeholder = placeholder_line();
  std::uint64_t inside = 0;  // placeholders between items, which take no row
  for (int i = 0; i < 100000; ++i) {
    std::string line;
    if (i % 997 == 500) {
      line = placeholder;
      ++inside;
    } else {
      const std::string number = i < 999 ? std::to_string(i + 1) : labels[i % std::size(labels)];
      line = item_line(number, std::string(texts[i % std::size(texts)]) + " " + std::to_string(i),
                       prices[i % std::size(prices)]);
    }
    items += line + "\r\n";
  }
  items += placeholder + "\r\n";
  const ExportResult exported = export_items(items);
  EXPECT_EQ(exported.rows, 100001u - inside);
  expect_round_trip(items, "100,000 lines");
  EXPECT_TRUE(export_items("").differ.empty());
}

// Lines build would not lay out so: still exported, and named.
TEST(Export, LinesABuildWouldChangeAreNamed) {
  const std::string good = inv::lay_out_item(1, "Milk", 389);
  const struct {
    const char* name;
    std::string line;
    const char* says;
  } cases[] = {
      {"a short line", "001 Milk 389", "not laid out as build lays it out"},
      {"a number right-aligned with blanks", "  7" + good.substr(3), "not laid out"},
      {"a price padded with zeros", good.substr(0, 54) + "000000389", "not laid out"},
      {"no item number", "   " + good.substr(3), "no item number"},
      {"a control byte", "001 Mi\x01k" + good.substr(8), "description"},
      {"a negative price", good.substr(0, 54) + "     -389", "negative price"},
      {"a price field of 10", good + "0", "not laid out"},
  };
  for (const auto& c : cases) {
    const std::string items = good + "\r\n" + c.line + "\r\n" + good + "\r\n";
    const ExportResult exported = export_items(items);
    EXPECT_EQ(exported.rows, 3u) << c.name;
    ASSERT_EQ(exported.differ.size(), 1u) << c.name;
    EXPECT_EQ(exported.differ[0].line, 2u) << c.name;
    EXPECT_NE(exported.differ[0].message.find(c.says), std::string::npos)
        << c.name << ": " << exported.differ[0].message;
  }
}

}  // namespace
}  // namespace tools
