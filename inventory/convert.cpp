// The product-code and price conversions, done on the digits themselves: no floating point,
// so a price in cents comes out exactly as written.
#include "inventory/convert.h"

#include <cstring>
#include <limits>

namespace inv {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Skips the leading white space and one optional sign.
std::size_t skip_lead(std::string_view t, bool& negative) {
  std::size_t i = 0;
  while (i < t.size() && is_space(t[i])) ++i;
  negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  return i;
}

std::size_t digits_from(std::string_view t, std::size_t i) {
  while (i < t.size() && is_digit(t[i])) ++i;
  return i;
}

}  // namespace

std::int32_t to_code(std::string_view text) {
  bool negative;
  std::size_t i = skip_lead(text, negative);
  std::int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (value <= std::numeric_limits<std::uint32_t>::max()) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int64_t to_cents(std::string_view text) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  bool negative;
  std::size_t i = skip_lead(text, negative);

  std::size_t end = digits_from(text, i);
  // Whole cents of up to 18 digits, as the item file holds them: no point, no exponent, no
  // rounding, nothing near the ends of the range.
  if (end - i <= 18 &&
      (end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E'))) {
    std::int64_t value = 0;
    for (; i < end; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
  }
  const std::string_view whole = text.substr(i, end - i);
  std::string_view fraction;
  if (end < text.size() && text[end] == '.') {
    std::size_t after = digits_from(text, end + 1);
    fraction = text.substr(end + 1, after - end - 1);
    end = after;
  }
  if (whole.empty() && fraction.empty()) return 0;  // no number (also a lone ".")

  // The exponent belongs to the number only with at least one digit. Held at a size far past
  // any that could matter, so an enormous one costs no more than its digits.
  std::int64_t exponent = 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t j = end + 1;
    bool exp_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
    if (j < text.size() && is_digit(text[j])) {
      for (; j < text.size() && is_digit(text[j]); ++j) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (exp_negative) exponent = -exponent;
    }
  }

  // The digits of whole and fraction read as one run; the decimal point stands after
  // whole.size() + exponent of them.
  const std::size_t count = whole.size() + fraction.size();
  auto digit = [&](std::size_t k) {
    return (k < whole.size() ? whole[k] : fraction[k - whole.size()]) - '0';
  };
  std::size_t lead = 0;
  while (lead < count && digit(lead) == 0) ++lead;
  if (lead == count) return 0;
  // Significant digits before the point; the first significant digit is not 0.
  const std::int64_t before =
      static_cast<std::int64_t>(whole.size()) + exponent - static_cast<std::int64_t>(lead);
  if (before > 19) return negative ? kMin : kMax;  // at least 10^19 cents

  std::uint64_t magnitude = 0;
  for (std::int64_t k = 0; k < before; ++k) {
    std::size_t at = lead + static_cast<std::size_t>(k);
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(at < count ? digit(at) : 0);
  }
  // The first digit after the point decides the rounding: 5 or more rounds away from zero.
  if (before >= 0) {
    std::size_t at = lead + static_cast<std::size_t>(before);
    if (at < count && digit(at) >= 5) ++magnitude;
  }
  constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
  if (negative) return magnitude >= kMinMagnitude ? kMin : -static_cast<std::int64_t>(magnitude);
  return magnitude > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(magnitude);
}

std::size_t format_cents(std::int64_t cents, char* out) {
  std::uint64_t magnitude = cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                                      : static_cast<std::uint64_t>(cents);
  // Digits from the last, two at a time: the cents, the point, then the dollars (at least one
  // digit).
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[kCentsTextMax];
  char* p = digits + sizeof digits;
  auto put_pair = [&](std::uint64_t two) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * two, 2);
  };
  put_pair(magnitude % 100);
  magnitude /= 100;
  *--p = '.';
  while (magnitude >= 100) {
    put_pair(magnitude % 100);
    magnitude /= 100;
  }
  if (magnitude >= 10)
    put_pair(magnitude);
  else
    *--p = static_cast<char>('0' + magnitude);
  if (cents < 0) *--p = '-';
  const auto length = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, length);
  return length;
}

std::string format_cents(std::int64_t cents) {
  char out[kCentsTextMax];
  return std::string(out, format_cents(cents, out));
}

std::int64_t add_cents(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

}  // namespace inv
