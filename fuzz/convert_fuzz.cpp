// The product-code and price conversions and money in cents, against models that share
// nothing with them: strtoll for the code; exact 128-bit arithmetic on the number's digits,
// and strtod where a double is exact enough, for the price; __int128 sums and printf's "%.2f"
// for money.
//
// Input: the whole input is the text converted; with 16 bytes or more its first 16 are also
// two amounts in cents (little-endian), formatted, parsed back and added.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/support.h"
#include "inventory/convert.h"

namespace {

using fuzz::escaped;
using fuzz::fail;

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t clamp64(__int128 v) {
  return v > kMax ? kMax : v < kMin ? kMin : static_cast<std::int64_t>(v);
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

void check_code(std::string_view text) {
  const std::string c_text(text);  // strtoll stops at a NUL as to_code stops at any non-digit
  const long long wide = std::strtoll(c_text.c_str(), nullptr, 10);  // ERANGE: held at the ends
  const std::int32_t want = static_cast<std::int32_t>(std::clamp<long long>(
      wide, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  const std::int32_t got = inv::to_code(text);
  if (got != want) fail("to_code(%s) is %d, not %d", escaped(text).c_str(), got, want);
}

// The number at the start of a price text: its significant digits (no leading zeros) and
// where the decimal point stands among them (point 0: before the first, negative: further
// left). Exponents beyond 10^15 are held there: far past any that a digit count can offset.
struct Number {
  bool negative = false;
  std::string digits;
  std::int64_t point = 0;
};

Number scan(std::string_view t) {
  Number n;
  std::size_t i = 0;
  while (i < t.size() && is_space(t[i])) ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.negative = t[i++] == '-';
  std::string run;
  std::size_t whole = 0, any = 0;
  for (; i < t.size() && is_digit(t[i]); ++i, ++any) run += t[i];
  whole = run.size();
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && is_digit(t[i]); ++i, ++any) run += t[i];
  }
  if (any == 0) return n;  // no number
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    bool minus = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) minus = t[j++] == '-';
    for (; j < t.size() && is_digit(t[j]); ++j) {
      exponent = std::min<std::int64_t>(exponent * 10 + (t[j] - '0'), 1'000'000'000'000'000);
    }
    if (minus) exponent = -exponent;
  }
  const std::size_t zeros = std::min(run.find_first_not_of('0'), run.size());
  n.digits = run.substr(zeros);
  n.point = static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(zeros) + exponent;
  return n;
}

// Whole cents, halves away from zero, by exact arithmetic. The value is 0.digits x 10^point;
// from 10^19 on it is past the 64-bit range, below 0.1 it rounds to 0. In between, rounding
// looks no further than the digit after the point (at most the 20th), so the first 36
// digits decide, and as a 128-bit integer with a power of ten they give the exact result.
std::int64_t exact_cents(const Number& n) {
  if (n.digits.empty() || n.point < 0) return 0;
  if (n.point > 19) return n.negative ? kMin : kMax;
  const std::string head = n.digits.substr(0, 36);
  __int128 m = 0;
  for (char c : head) m = m * 10 + (c - '0');
  std::int64_t e = n.point - static_cast<std::int64_t>(head.size());  // value = m x 10^e
  __int128 cents;
  if (e >= 0) {
    cents = m;
    while (e-- > 0) cents *= 10;
  } else {
    __int128 unit = 1;
    for (std::int64_t k = 0; k < -e; ++k) unit *= 10;
    cents = m / unit + (2 * (m % unit) >= unit ? 1 : 0);
  }
  return clamp64(n.negative ? -cents : cents);
}

// strtod on the same text, where it must agree: the value has at most 15 significant digits
// and stays below 2^52, so the double lies on the right side of every half cent and holds
// the halves themselves exactly; or the value is far beyond the 64-bit range.
std::optional<std::int64_t> strtod_cents(std::string_view t, const Number& n) {
  std::string c_text(t);
  // strtod would read "0x" as the start of a hexadecimal number; here it is a 0 and the end.
  std::size_t i = std::min(c_text.find_first_not_of(" \t\n\v\f\r"), c_text.size());
  if (i < c_text.size() && (c_text[i] == '+' || c_text[i] == '-')) ++i;
  if (i + 1 < c_text.size() && c_text[i] == '0' && (c_text[i + 1] | 0x20) == 'x')
    c_text.resize(i + 1);
  const double d = std::strtod(c_text.c_str(), nullptr);
  if (!std::isfinite(d) && (n.digits.empty() || n.point < 20)) return std::nullopt;  // inf, nan
  if (std::fabs(d) >= 1e20) return d < 0 ? kMin : kMax;
  const std::size_t significant = n.digits.find_last_not_of('0') + 1;  // npos + 1 is 0
  if (significant > 15 || std::fabs(d) >= 0x1p52) return std::nullopt;
  return std::llround(d);
}

void check_cents(std::string_view text) {
  const Number n = scan(text);
  const std::int64_t got = inv::to_cents(text);
  const std::int64_t want = exact_cents(n);
  if (got != want)
    fail("to_cents(%s) is %lld, not %lld", escaped(text).c_str(), static_cast<long long>(got),
         static_cast<long long>(want));
  if (auto libc = strtod_cents(text, n); libc && got != *libc)
    fail("to_cents(%s) is %lld, strtod says %lld", escaped(text).c_str(),
         static_cast<long long>(got), static_cast<long long>(*libc));
}

void check_money(std::int64_t a, std::int64_t b) {
  const std::string shown = inv::format_cents(a);
  // -?digits.dd, no leading zeros, minus exactly for negative amounts.
  std::size_t i = shown[0] == '-' ? 1 : 0;
  const std::size_t dot = shown.find('.');
  const bool shape = dot != std::string::npos && dot > i && dot + 3 == shown.size() &&
                     shown.find_first_not_of("0123456789", i) == dot &&
                     shown.find_first_not_of("0123456789", dot + 1) == std::string::npos &&
                     (shown[i] != '0' || dot == i + 1) && (i == 1) == (a < 0);
  if (!shape) fail("format_cents(%lld) is \"%s\"", static_cast<long long>(a), shown.c_str());
  // As dollars the text gives the amount back; as cents, the amount / 100 rounded.
  if (inv::to_cents(shown + "e2") != a)
    fail("format_cents(%lld) is \"%s\", which reads back as %lld", static_cast<long long>(a),
         shown.c_str(), static_cast<long long>(inv::to_cents(shown + "e2")));
  const __int128 wide = a;
  const auto hundredth = static_cast<std::int64_t>((wide + (a < 0 ? -50 : 50)) / 100);
  if (inv::to_cents(shown) != hundredth)
    fail("to_cents(\"%s\") is not %lld", shown.c_str(), static_cast<long long>(hundredth));
  if (a > -(std::int64_t{1} << 52) && a < (std::int64_t{1} << 52)) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.2f", static_cast<double>(a) / 100.0);
    if (shown != printed)
      fail("format_cents(%lld) is \"%s\", %%.2f shows \"%s\"", static_cast<long long>(a),
           shown.c_str(), printed);
  }

  const std::int64_t sum = inv::add_cents(a, b);
  const std::int64_t want = clamp64(wide + b);
  if (sum != want)
    fail("add_cents(%lld, %lld) is %lld, not %lld", static_cast<long long>(a),
         static_cast<long long>(b), static_cast<long long>(sum), static_cast<long long>(want));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_code(text);
  check_cents(text);
  if (size >= 16) {
    std::int64_t a, b;
    std::memcpy(&a, data, sizeof a);
    std::memcpy(&b, data + 8, sizeof b);
    check_money(a, b);
    check_money(b, a);
  }
  return 0;
}
