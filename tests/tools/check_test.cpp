// The layout check: one small item file per fault, each reported once on its own line; the
// layouts the screens read rightly pass.
#include "tools/check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "inventory/item_line.h"

namespace tools {
namespace {

// A well-formed item line without its line end.
std::string item(const std::string& name, const std::string& price) {
  // The line is 63 characters: number in columns 1-3, a blank, description padded through column
  // 53, a blank, price right-aligned in 55-63. The cases below cut and replace by these positions.
  return inv::lay_out_item("001", name, price);
}

// With its CR LF this is 65 bytes. Putting it before a faulty line moves the expected line number
// to 2, which shows that lines are counted.
const std::string kGood = item("Whole milk", "389") + "\r\n";

TEST(Check, EachFaultIsReportedOnItsLine) {
  // String offsets are one less than columns: substr(0, 54) stops just before the price, and
  // replace(53, 1, "x") fills column 54. The NUL case passes its length, 5, because a plain
  // literal would end at the NUL.
  const struct {
    const char* name;
    std::string file;
    std::uint64_t line;
    const char* says;
  } cases[] = {
      {"LF alone", kGood + item("Eggs", "459") + "\n", 2, "LF alone"},
      {"no line end on the last line", kGood + item("Eggs", "459"), 2, "no line end"},
      {"short line", kGood + "002 Eggs 459\r\n", 2, "12 characters, needs 55 to 63"},
      {"54 characters: the price is missing", item("Eggs", "1").substr(0, 54) + "\r\n", 1,
       "54 characters"},
      {"empty line", "\r\n" + kGood, 1, "empty line: code 1"},
      {"price of 10 characters", item("Eggs", "459") + "0\r\n", 1, "10 characters (columns 55-64)"},
      {"price with a decimal point", item("Eggs", "4.59") + "\r\n", 1, "'     4.59' is not digits"},
      {"price with trailing blanks", item("Eggs", "").substr(0, 54) + "  459    \r\n", 1,
       "not digits"},
      {"blank price", item("Eggs", "         ") + "\r\n", 1, "price field is blank"},
      {"column 4 taken", "0012" + item("Eggs", "459").substr(4) + "\r\n", 1, "column 4 is '2'"},
      {"description of 50 characters",
       item(std::string(49, 'x'), "459").replace(53, 1, "x") + "\r\n", 1, "column 54 is 'x'"},
      {"tab in the description", item("Eggs\tlarge", "459") + "\r\n", 1, "0x09 in column 9"},
      {"escape byte", kGood + kGood + item("E\x1b[2J", "459") + "\r\n", 3, "0x1B in column 6"},
      {"DEL", item("Eggs\x7f", "459") + "\r\n", 1, "0x7F in column 9"},
      {"NUL", item(std::string("Eg\0gs", 5), "459") + "\r\n", 1, "0x00 in column 7"},
      {"carriage return inside", item("Eg\rgs", "459") + "\r\n", 1,
       "carriage return inside the line, before column 7"},
      {"Ctrl-Z hides the lines after it", kGood + "\x1a" + kGood, 2, "the 65 bytes after it"},
      {"Ctrl-Z before the line end", item("Eggs", "459") + "\x1a\r\n", 1,
       "Ctrl-Z in column 64 ends the file: the register never reads the 2 bytes"},
      {"only a carriage return after the last line", kGood + "\r", 2, "carriage return after"},
      {"saved as UTF-8", item("Caf\xc3\xa9", "459") + "\r\n", 1, "looks like UTF-8"},
  };
  for (const auto& c : cases) {
    const auto problems = check_items(c.file);
    // Exactly one problem means a fault does not set off a second message, such as an empty line
    // also being called short. It must be an ASSERT because the next lines read problems[0]; a
    // failure here also ends the test before the later cases.
    ASSERT_EQ(problems.size(), 1u)
        << c.name << ": " << (problems.empty() ? "" : problems[0].message);
    EXPECT_EQ(problems[0].line, c.line) << c.name;
    EXPECT_NE(problems[0].message.find(c.says), std::string::npos)
        << c.name << ": " << problems[0].message;
  }
}

TEST(Check, LayoutsTheScreensReadRightlyPass) {
  // The edges of what is accepted. Erasing 8 characters at offset 54 drops the padding of a
  // one-digit price, so the 5 lands in column 55 and the line has the minimum of 55 characters.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty file", ""},
      {"one-digit price", item("Eggs", "0") + "\r\n"},
      {"unpadded price in column 55", item("Eggs", "123456789") + "\r\n"},
      {"price field of 1 character: 55 columns", item("Eggs", "5").erase(54, 8) + "\r\n"},
      {"DOS end-of-file mark after the last line", kGood + kGood + "\x1a"},
      {"code page 437 letters and boxes", item("Caf\x82 \xc9\xcd\xbb \xff", "459") + "\r\n"},
  };
  for (const auto& c : cases) {
    const auto problems = check_items(c.file);
    // The message is built only when the check fails, so problems[0] is not read from an empty
    // list.
    EXPECT_TRUE(problems.empty()) << c.name << ": " << problems[0].message;
  }
}

// Faults add up: each is reported, none hides another.
TEST(Check, LongLineGetsEveryFault) {
  // 300 sevens leave 300 - 54 = 246 characters from column 55 on, and put a 7 in columns 4 and 54,
  // which should be blank. The price is all digits, so that fault stays out.
  const auto problems = check_items(std::string(300, '7') + "\n");
  std::string all;
  for (const auto& p : problems) all += p.message + "\n";
  for (const char* says :
       {"LF alone", "246 characters", "listing shows it in pieces", "column 4", "column 54"})
    EXPECT_NE(all.find(says), std::string::npos) << says << " in\n" << all;
  // Five texts are looked for above, so a count of five shows that nothing else was reported.
  EXPECT_EQ(problems.size(), 5u) << all;
}

// No raw control byte of the file reaches the owner's terminal through a message.
TEST(Check, MessagesShowBytesAsGlyphs) {
  // The escape sequence and 459 make 8 characters, which fit the 9 of the price field, so the bad
  // bytes sit in text that a message may quote.
  const auto problems = check_items(item("Eggs", "\x1b[31m459") + "\r\n");
  // Without this the loop would pass on an empty list, having checked nothing.
  ASSERT_FALSE(problems.empty());
  for (const auto& p : problems) EXPECT_EQ(p.message.find('\x1b'), std::string::npos) << p.message;
}

// The summary's price range is what the lookup shows, a line without a price as 0.00.
TEST(Check, PriceRangeAsTheLookupShowsIt) {
  // The short line ends before column 55, so its price counts as 0 and becomes the lowest. With
  // one line both ends of the range must come from that same price.
  const struct {
    const char* name;
    std::string file;
    std::int64_t lowest, highest;
  } cases[] = {
      {"two prices", item("Milk", "389") + "\r\n" + item("Gum", "2") + "\r\n", 2, 389},
      {"a short line", item("Milk", "389") + "\r\n001 Gum\r\n", 0, 389},
      {"one line", item("Milk", "123456789") + "\r\n", 123456789, 123456789},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.file);
    // Problems are dropped here because a faulty line still counts in the range.
    const CheckSummary summary = check_items(in, [](const Problem&) {});
    EXPECT_EQ(summary.lowest, c.lowest) << c.name;
    EXPECT_EQ(summary.highest, c.highest) << c.name;
  }
}

TEST(Check, SampleItemFileIsClean) {
  std::ifstream in(QUINTAVO_DEMO_ITEMS, std::ios::binary);
  ASSERT_TRUE(in) << QUINTAVO_DEMO_ITEMS;
  std::string problems;
  // Messages are gathered as they are reported, so a failure prints them all.
  const CheckSummary summary =
      check_items(in, [&](const Problem& p) { problems += p.message + "\n"; });
  EXPECT_EQ(summary.problems, 0u) << problems;
  // A file with no lines would also have no problems, and a read that broke off could miss some;
  // these two checks rule that out.
  EXPECT_GT(summary.lines, 0u);
  EXPECT_FALSE(summary.read_error);
}

}  // namespace
}  // namespace tools
