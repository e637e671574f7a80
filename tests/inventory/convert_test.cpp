// The product-code and price conversions, and money in cents.
#include "inventory/convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace inv {
namespace {

constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();

// Leading white space, at most one sign, then digits up to the first other character; with no
// digit in that place the code is 0, so "+-3" and "- 3" give 0. Values past 32 bits stop at the
// nearer limit instead of wrapping.
TEST(ToCode, Table) {
  const struct {
    const char* text;
    std::int32_t code;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"-5", -5},
      {"+3", 3},
      {" 7", 7},
      {"\t\n\v\f\r 8", 8},
      {"12abc", 12},
      {"0042", 42},
      {"+-3", 0},
      {"- 3", 0},
      {"2147483647", kI32Max},
      {"2147483648", kI32Max},
      {"4294967297", kI32Max},  // would wrap to 1 in 32 bits
      {"99999999999", kI32Max},
      {"-2147483648", kI32Min},
      {"-99999999999", kI32Min},
      {"123456789012345678901234567890", kI32Max},
  };
  for (const auto& c : cases) EXPECT_EQ(to_code(c.text), c.code) << '"' << c.text << '"';
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. An exponent counts only when digits
// follow it, so "1e+" is 1. Zero digits stay zero under a huge exponent, and size is judged after
// the exponent is applied: 27 zeros and a 5 behind the point, times 10^28, is 5.
TEST(ToCents, Table) {
  const struct {
    const char* text;
    std::int64_t cents;
  } cases[] = {
      {"  149", 149},
      {"      149\n", 149},
      {"\t\v\f\r\n42", 42},
      {"123456791", 123456791},  // not a float's 123456792
      {"1.5", 2},
      {"2.5", 3},
      {"-2.5", -3},
      {"2.4999", 2},
      {"0.5", 1},
      {".5", 1},
      {"5.", 5},
      {"1e3", 1000},
      {"1E2", 100},
      {"1e", 1},
      {"1e+", 1},
      {"1ex", 1},
      {"1e-1", 0},
      {"5e-1", 1},
      {"1e2e3", 100},
      {"1.2.3", 1},
      {"12abc", 12},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {".", 0},
      {"-", 0},
      {"e5", 0},
      {"0e999999", 0},
      {"00000000000000000000000001", 1},
      {"0.0000000000000000000000000005e28", 5},
      {"9223372036854775807", kI64Max},
      {"9223372036854775808", kI64Max},
      {"9223372036854775807.5", kI64Max},
      {"-9223372036854775808", kI64Min},
      {"-9223372036854775807", kI64Min + 1},
      {"99999999999999999999", kI64Max},  // 20 digits: more than 64 bits hold
      {"18446744073709551617", kI64Max},  // 2^64 + 1, which wraps to 1
      {"99999999999999999999999", kI64Max},
      {"-99999999999999999999999", kI64Min},
      {"1e400", kI64Max},
      {"-1e400", kI64Min},
      {"1e-400", 0},
      {"1e99999999999999999999", kI64Max},
      {"1e-99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(to_cents(c.text), c.cents) << '"' << c.text << '"';
}

// Whole numbers of up to 18 digits, the item file's prices, are read as strtoll reads them:
// white space, a sign, the digits, then anything that cannot continue the number.
TEST(ToCents, WholeNumbersReadAsStrtollReadsThem) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(55);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = pick(0, 3); n > 0; --n) text += " \t\n\v\f\r"[pick(0, 5)];
    if (pick(0, 2) == 0) text += "+-"[pick(0, 1)];
    // Eighteen digits stay below 10^18, inside 64 bits, so neither reader reaches its limit. No
    // digits at all is a case too.
    for (int n = pick(0, 18); n > 0; --n) text += static_cast<char>('0' + pick(0, 9));
    // No '.' or 'e' here: to_cents would read on into a fraction or an exponent where strtoll
    // stops.
    const char after[] = {'\0', '\n', ' ', 'x', '+', '-', '\x1a'};
    text += after[pick(0, 6)];
    // Digits behind the break must not join the number: "12x34" is 12 for both readers.
    text += std::to_string(pick(0, 99));
    EXPECT_EQ(to_cents(text), std::strtoll(text.c_str(), nullptr, 10)) << '"' << text << '"';
  }
}

// The amount written in place is the text format_cents gives, which is what printf shows.
TEST(FormatCents, InPlaceAsPrintfShowsIt) {
  std::mt19937_64 rng(56);
  for (int round = 0; round < 20000; ++round) {
    // The random shift of 0 to 63 bits spreads the amounts over many lengths, so sums of a few
    // cents turn up as well as long ones.
    std::int64_t cents = static_cast<std::int64_t>(rng() >> (rng() % 64));
    if (round % 2) cents = -cents;
    // The first two rounds are given over to the ends of the range, which random values would
    // hardly hit.
    if (round == 0) cents = kI64Min;
    if (round == 1) cents = kI64Max;
    // The magnitude is taken in unsigned arithmetic because the smallest amount has no positive
    // counterpart in 64 signed bits; here it becomes 9223372036854775808.
    const std::uint64_t m =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%s%llu.%02llu", cents < 0 ? "-" : "",
                  static_cast<unsigned long long>(m / 100),
                  static_cast<unsigned long long>(m % 100));
    char out[kCentsTextMax];
    // What format_cents returns bounds the text, so the check needs no closing NUL in out.
    EXPECT_EQ(std::string(out, format_cents(cents, out)), expected) << cents;
    EXPECT_EQ(format_cents(cents), expected) << cents;
  }
}

// The sign has to be written on its own: -5 / 100 is 0, and the minus of "-0.05" would be lost
// with it.
TEST(FormatCents, Table) {
  const struct {
    std::int64_t cents;
    const char* text;
  } cases[] = {
      {12345, "123.45"},
      {5, "0.05"},
      {-5, "-0.05"},
      {0, "0.00"},
      {100, "1.00"},
      {-12345, "-123.45"},
      {kI64Max, "92233720368547758.07"},
      {kI64Min, "-92233720368547758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_cents(c.cents), c.text) << c.cents;
}

// A sum past either end stays at that end. Operands of opposite sign cannot overflow, so the two
// limits together give a plain -1.
TEST(AddCents, Saturates) {
  const struct {
    std::int64_t a, b, sum;
  } cases[] = {
      {149, 251, 400},        {-5, 5, 0}, {kI64Max, 1, kI64Max}, {kI64Min, -1, kI64Min},
      {kI64Max, kI64Min, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(add_cents(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace inv
