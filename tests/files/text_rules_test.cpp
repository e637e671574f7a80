// The text rules: UTF-8 decoded a sequence at a time, and blanks trimmed.
#include "files/text_rules.h"

#include <gtest/gtest.h>

namespace txt {
namespace {

// A malformed sequence gives no code point and a length of 1, whatever length its first byte
// announces: the cut "\xE2\x94" holds two bytes and still advances one, so a caller can go on at
// the next byte.
TEST(DecodeUtf8, WellFormedSequencesOnly) {
  const struct {
    const char* name;
    std::string bytes;
    std::optional<char32_t> cp;
    std::size_t length;
  } cases[] = {
      {"ASCII", "A", U'A', 1},
      {"two bytes", "\xC3\xA9", U'\u00E9', 2},
      {"three bytes", "\xE2\x94\x80", U'\u2500', 3},
      {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"a continuation byte alone", "\x80", std::nullopt, 1},
      {"overlong form of '/'", "\xC0\xAF", std::nullopt, 1},
      {"overlong three bytes", "\xE0\x80\x80", std::nullopt, 1},
      {"a surrogate", "\xED\xA0\x80", std::nullopt, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 1},
      {"cut short", "\xE2\x94", std::nullopt, 1},
      {"not followed by a continuation", "\xC3(", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a decode that returned without setting the length would fail below.
    std::size_t length = 99;
    EXPECT_EQ(decode_utf8(c.bytes, 0, length), c.cp) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
  }
}

// trim takes blanks off both ends, trim_end off the end alone, and blanks between words stay: " a
// b\t" becomes "a b" and " a b".
TEST(Trim, BlanksAreSpacesAndTabs) {
  const struct {
    const char* text;
    const char* both;
    const char* end;
  } cases[] = {
      {"", "", ""},        {" \t ", "", ""},      {" a b\t", "a b", " a b"},
      {"\ta", "a", "\ta"}, {"a\r", "a\r", "a\r"},  // a carriage return is not a blank
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.both) << '"' << c.text << '"';
    EXPECT_EQ(trim_end(c.text), c.end) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace txt
