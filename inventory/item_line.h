// The item line's layout, in one place: the columns of its fields (counted from 1, as the shop
// owner counts them in an editor), the sizes of the bounded reads each screen takes it in, and
// small helpers to lay a line out and to take a field from one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace inv {

// A run of columns of the item line.
struct Columns {
  std::size_t first, last;  // counted from 1, both inside the run

  constexpr std::size_t width() const { return last - first + 1; }
  constexpr std::size_t index() const { return first - 1; }  // of the first, counted from 0
};

inline constexpr Columns kNumber{1, 3};        // item number, shown under "###"
inline constexpr std::size_t kNumberGap = 4;   // blank between number and description
inline constexpr Columns kDescription{5, 53};  // description, blank-padded
inline constexpr std::size_t kPriceGap = 54;   // blank between description and price
inline constexpr Columns kPrice{55, 63};       // price in cents: leading blanks, then digits
static_assert(kNumber.last + 1 == kNumberGap && kNumberGap + 1 == kDescription.first);
static_assert(kDescription.last + 1 == kPriceGap && kPriceGap + 1 == kPrice.first);

// A well-laid-out line has a price field of 1 to 9 characters, so this many before its line end.
inline constexpr std::size_t kShortestLine = kPrice.first;
inline constexpr std::size_t kLongestLine = kPrice.last;

// Bounded-read sizes of the pieces each reader takes (each read takes one fewer characters, and
// stops early at a line end), and the columns the pieces then cover.
inline constexpr std::array<std::size_t, 2> kLookupPieces{55, 10};       // 1-54; price 55-63
inline constexpr std::array<std::size_t, 3> kAddItemPieces{4, 53, 10};   // 1-3; 4-55; 56-64
inline constexpr std::array<std::size_t, 3> kJournalPieces{4, 52, 100};  // 1-3; 4-54; 55-153
inline constexpr std::size_t kListingRead = 255;  // the listing's read: 254 characters at most

// The first column of piece `i` when reads of `sizes` take a line that has no early line end.
template <std::size_t K>
constexpr std::size_t piece_column(const std::array<std::size_t, K>& sizes, std::size_t i) {
  std::size_t column = 1;
  for (std::size_t k = 0; k < i; ++k) column += sizes[k] - 1;
  return column;
}

// The lookup's text ends before the price, and so does the sale total's description: both read
// the whole price. Add item's price piece starts one column later.
static_assert(piece_column(kLookupPieces, 1) == kPrice.first);
static_assert(piece_column(kJournalPieces, 2) == kPrice.first);
static_assert(piece_column(kAddItemPieces, 2) == kPrice.first + 1);
// Add item's price piece still takes the line end of a price of 9 characters (column 64).
static_assert(piece_column(kAddItemPieces, 2) + kAddItemPieces[2] - 2 == kPrice.last + 1);

// The characters of `line` in `c`: fewer, or none, where the line is shorter.
constexpr std::string_view field(std::string_view line, Columns c) {
  return c.index() < line.size() ? line.substr(c.index(), c.width()) : std::string_view();
}

// An item line without its line end: the number and the price right-aligned in their columns,
// the description left-aligned, blank-padded. A field wider than its columns is kept whole (and
// pushes what follows to the right), so a line laid out wrong can be made on purpose.
inline std::string lay_out_item(std::string_view number, std::string_view description,
                                std::string_view price) {
  auto pad = [](std::size_t width, std::string_view text) {
    return std::string(width - std::min(width, text.size()), ' ');
  };
  std::string line;
  line.reserve(kLongestLine);
  line.append(pad(kNumber.width(), number)).append(number);
  line += ' ';
  line.append(description).append(pad(kDescription.width(), description));
  line += ' ';
  line.append(pad(kPrice.width(), price)).append(price);
  return line;
}

// The line for item `number` (0 to 999, shown with leading zeros: 7 is 007) at `cents`.
inline std::string lay_out_item(int number, std::string_view description, long long cents) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return lay_out_item(digits, description, std::to_string(cents));
}

// The line up to its price field, for a price written from column 55 on as it stands:
// unpadded, wider than the field, or wrong on purpose.
inline std::string item_head(std::string_view number, std::string_view description) {
  return lay_out_item(number, description, {}).substr(0, kPrice.index());
}

}  // namespace inv
