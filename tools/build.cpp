// CSV in, item file out: each row checked against the columns it must fit.
#include "tools/build.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "files/text_rules.h"
#include "inventory/item_line.h"
#include "tools/text.h"

namespace tools {
namespace {

// The widths come from the item file's own layout, so a change to that layout stops the build at
// the assertion below until the messages are changed to match.
constexpr std::size_t kNumberWidth = inv::kNumber.width();
constexpr std::size_t kDescriptionWidth = inv::kDescription.width();
constexpr std::size_t kPriceWidth = inv::kPrice.width();
// The messages below name these widths.
static_assert(kNumberWidth == 3 && kDescriptionWidth == 49 && kPriceWidth == 9);

using txt::trim;
using txt::trim_end;

// The field as typed, for a message: control characters as '?', so none reaches the terminal.
std::string echo(std::string_view s) {
  // One byte gives one byte, so the length stays as typed.
  std::string out(s);
  for (char& c : out)
    if (is_control(static_cast<unsigned char>(c))) c = '?';
  return out;
}

// An empty text passes, so callers for whom empty is wrong must test for it themselves, as
// parse_price and is_whole_price do.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Splits one line into its fields, or gives nothing and sets the error. An empty line gives one
// empty field, and a comma at the end gives an empty last field: "1,Milk," has three.
std::optional<std::vector<std::string>> split_csv(std::string_view line, std::string& error) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    // Kept from before the blanks are skipped, because a field without quotes is cut from here and
    // trimmed as a whole.
    const std::size_t start = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      std::string field;
      for (++i;; ++i) {
        // A quoted field cannot run on to the next line, since the caller passes one line at a
        // time.
        if (i == line.size()) {
          error = "a quoted field is not closed on its line";
          return std::nullopt;
        }
        // Two quotes together stand for one in the text: "4"" nail" in quotes gives 4" nail. A
        // single one ends the field.
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          break;
        }
        field += line[i];
      }
      ++i;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != ',') {
        error = "text after the closing quote of a field";
        return std::nullopt;
      }
      fields.push_back(std::move(field));
    } else {
      // A quote that is not the first character of a field is ordinary text here, so 2" pipe needs
      // no quoting. A comma always ends such a field.
      i = line.find(',', start);
      if (i == std::string_view::npos) i = line.size();
      // Fields without quotes lose the blanks on both sides, while quoted ones were stored above
      // with theirs kept.
      fields.emplace_back(trim(line.substr(start, i - start)));
    }
    if (i == line.size()) return fields;
    ++i;  // the comma
  }
}

// Gives the price in cents. A decimal point means dollars, so 3.89 is 389. A whole number is cents
// unless the caller says otherwise: 389 is 389, or 38900 when whole prices are dollars.
std::optional<std::int64_t> parse_price(std::string_view text, std::string& error,
                                        WholePrices whole_unit) {
  const std::string t = echo(text);
  auto fail = [&](const char* why) {
    error = "price '" + t + "' " + why;
    return std::nullopt;
  };
  if (text.empty()) {
    error = "price is empty";
    return std::nullopt;
  }
  // Tested before the digits, so that a minus sign gets its own message and not the general one.
  if (text[0] == '-') return fail("is negative");
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // The digit test passes empty parts, so they are checked apart: "5." is refused, while ".5" is
  // good and gives 50.
  if (!all_digits(whole) || !all_digits(fraction) ||
      (point != std::string_view::npos && fraction.empty()) || (whole.empty() && fraction.empty()))
    return fail("is not a number: cents (389) or dollars with a decimal point (3.89)");
  if (fraction.size() > 2) return fail("has more than two decimals");

  // At most 9 digits of cents, leading zeros aside.
  const bool dollars = point != std::string_view::npos || whole_unit == WholePrices::dollars;
  // For a price of zeros alone no other digit is found, and the minimum turns that into the text's
  // length: "000" leaves nothing, and the sum below stays 0.
  const std::string_view significant =
      whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  // In dollars two of the nine digits belong to the cents, which leaves seven. The limit also
  // keeps the sum far from overflowing.
  if (significant.size() > (dollars ? kPriceWidth - 2 : kPriceWidth))
    return fail("is too large: at most 9 digits of cents (999999999 or 9999999.99)");
  std::int64_t cents = 0;
  for (char c : significant) cents = cents * 10 + (c - '0');
  if (dollars) {
    // For "3.5" the 3 becomes 300 and the single decimal counts as tens, 50, which makes 350.
    cents *= 100;
    if (!fraction.empty())
      cents += (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
  }
  return cents;
}

// Zero is left out, however many digits it is written with, because it cannot show which unit the
// file uses.
bool is_whole_price(std::string_view text) {
  return !text.empty() && all_digits(text) && text.find_first_not_of('0') != std::string_view::npos;
}

// The number must be no longer than its column: the padding is an unsigned subtraction and would
// wrap round. build_items refuses longer ones before it comes here.
std::string item_line(std::string_view number, std::string_view description, std::int64_t cents) {
  std::string padded;
  // A label of digits is padded with zeros, 7 to 007; one with another character, such as A1, goes
  // on as it is.
  if (all_digits(number)) padded.assign(kNumberWidth - number.size(), '0');
  padded += number;
  return inv::lay_out_item(padded, description, std::to_string(cents));
}

// A first row names the columns only when none of its fields reads as a value: no digit in the
// item number nor in the price. "1,Milk,TBD" is an item with a bad price, not a header.
bool is_header(std::string_view number, std::string_view price) {
  return number.find_first_of("0123456789") == std::string_view::npos &&
         price.find_first_of("0123456789") == std::string_view::npos;
}

// Reads the whole input in one pass. A row with any fault adds no item, and its faults are listed
// with its line number while reading goes on, so one run shows all the rows to correct.
BuildResult build_items(std::istream& csv, const BuildOptions& options) {
  BuildResult result;
  std::optional<std::pair<std::uint64_t, std::string>> first_whole, first_decimal;
  std::string raw;
  bool first_row = true;
  for (std::uint64_t line = 1; std::getline(csv, raw); ++line) {
    std::string_view text = raw;
    // getline takes off the newline alone, so a file with CRLF line ends leaves the return here.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
    // Blank lines are counted in the line number but do not use up the first row, so a header may
    // follow them.
    if (trim(text).empty()) continue;

    auto refuse = [&](std::string message) {
      result.refused.push_back({line, std::move(message)});
    };
    std::string error;
    const auto fields = split_csv(text, error);
    if (!fields) {
      refuse(error);
      // A row that was refused counts as the first row, so a later one without digits is judged as
      // an item and not skipped as a header.
      first_row = false;
      continue;
    }
    if (fields->size() != 3) {
      std::string message = std::to_string(fields->size()) +
                            (fields->size() == 1 ? " field" : " fields") +
                            ", 3 needed: item number, description, price";
      if (fields->size() == 1 && text.find(';') != std::string_view::npos)
        message += " (separate them with commas)";
      refuse(std::move(message));
      first_row = false;
      continue;
    }
    const std::string_view number_text = trim((*fields)[0]);
    // Blanks at the start of a quoted description are kept, and only those at its end go.
    const std::string_view description_text = trim_end((*fields)[1]);
    const std::string_view price_text = trim((*fields)[2]);
    if (first_row && is_header(number_text, price_text)) {
      first_row = false;
      result.header_line = line;
      continue;
    }
    first_row = false;

    // The checks below do not stop at the first fault, so a row can add several refusals.
    // Comparing the count afterwards tells whether this row added one.
    const std::size_t refused_before = result.refused.size();
    std::string number, description;
    // The width is measured after the conversion, since the column counts bytes of the item file:
    // an é is two bytes in UTF-8 and one in code page 437.
    if (!to_cp437(number_text, number, error)) {
      refuse("item number " + error);
    } else if (number.empty()) {
      refuse("item number is empty");
    } else if (number.size() > kNumberWidth) {
      std::string message = "item number '" + echo(number_text) + "' is " +
                            std::to_string(number.size()) + " characters, at most 3";
      if (all_digits(number))
        message +=
            " (the number is only a label: the product code is the row's place in the file; after "
            "999 use a label of 3 characters, such as A01 or ***)";
      refuse(std::move(message));
    }
    if (!to_cp437(description_text, description, error)) {
      refuse("description " + error);
    } else if (description.size() > kDescriptionWidth) {
      refuse("description is " + std::to_string(description.size()) + " characters, at most 49: '" +
             echo(description_text) + "'");
    }
    const auto cents = parse_price(price_text, error, options.whole);
    if (!cents) refuse(error);
    if (result.refused.size() != refused_before) continue;

    // A zero is the same in cents and in dollars.
    if (is_whole_price(price_text) && !first_whole) first_whole.emplace(line, echo(price_text));
    // Remembers the first price with a decimal point, with its line, for the check after the loop.
    // Refused rows never get this far and cannot make a file look mixed.
    if (price_text.find('.') != std::string_view::npos && !first_decimal)
      first_decimal.emplace(line, echo(price_text));
    // The first item sets both ends of the range, so their starting values do not matter.
    if (result.count == 0 || *cents < result.lowest) result.lowest = *cents;
    if (result.count == 0 || *cents > result.highest) result.highest = *cents;
    result.items += item_line(number, description, *cents);
    result.items += "\r\n";
    ++result.count;
  }
  // Tells a failed read from the plain end of the input, as both end the loop. The items read
  // before it stay in the result.
  result.read_error = csv.bad();
  // With no unit stated, 4 next to 4.25 may have been meant as dollars but was read as 4 cents.
  // The result keeps its items and names the first line of each kind, for the caller to decide.
  if (options.whole == WholePrices::unsaid && first_whole && first_decimal)
    result.mixed = MixedPrices{first_whole->first, first_whole->second, first_decimal->first,
                               first_decimal->second};
  return result;
}

}  // namespace tools
