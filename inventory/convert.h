// The register's two text-to-number conversions (the typed product code, the price in
// cents) and money in whole cents: formatting as dollars and a saturating sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace inv {

// The product code: leading white space skipped, one optional sign, then decimal digits up to
// the first other character. No digits gives 0; beyond the 32-bit range clamps to its ends.
std::int32_t to_code(std::string_view text);

// The price text, in cents: leading white space, an optional sign, digits with an optional
// decimal point and fraction, an optional exponent ("e"/"E", optional sign, digits). Stops at
// the first character that cannot continue the number; no number gives 0. The value is
// rounded to the nearest whole cent (halves away from zero), exactly, and saturates at the
// ends of the 64-bit range.
std::int64_t to_cents(std::string_view text);

// Dollars with two decimals, as "%.2f" shows the amount: 12345 -> "123.45", -5 -> "-0.05".
std::string format_cents(std::int64_t cents);

// The longest amount format_cents gives: "-92233720368547758.08".
inline constexpr std::size_t kCentsTextMax = 21;

// The same text written at out (room for kCentsTextMax characters, no NUL added); returns its
// length. For loops that show many amounts without building a string for each.
std::size_t format_cents(std::int64_t cents, char* out);

// a + b, held at the ends of the 64-bit range instead of wrapping.
std::int64_t add_cents(std::int64_t a, std::int64_t b);

}  // namespace inv
