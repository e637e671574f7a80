// CSV in, item file out: each row checked against the columns it must fit.
#include "tools/build.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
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

// The names a header may give its columns, in the order of the fields of CsvColumns.
constexpr std::string_view kColumnNames[] = {"code", "number", "description", "price"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A first row is a header only when none of its fields reads as a value: no digit in the item
// number nor in the price. "1,Milk,TBD" is an item with a bad price, not a header.
bool is_header(std::string_view number, std::string_view price) {
  return number.find_first_of("0123456789") == std::string_view::npos &&
         price.find_first_of("0123456789") == std::string_view::npos;
}

// Columns 1-53, the item number and the description, without trailing blanks.
std::string_view item_of(std::string_view line) {
  return trim_end(line.substr(0, std::min(line.size(), inv::kDescription.last)));
}

bool sells_nothing(std::string_view line) {
  return is_placeholder(line) || trim(item_of(line)).empty();
}

}  // namespace

Header read_header(const std::vector<std::string>& fields) {
  Header header;
  std::optional<std::size_t> at[std::size(kColumnNames)];
  std::size_t known = 0;
  std::string unknown, twice;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = lower(trim(fields[i]));
    const auto k = std::find(std::begin(kColumnNames), std::end(kColumnNames), name);
    if (k == std::end(kColumnNames)) {
      if (unknown.empty()) unknown = echo(trim(fields[i]));
      continue;
    }
    ++known;
    auto& place = at[k - std::begin(kColumnNames)];
    if (place && twice.empty()) twice = name;
    if (!place) place = i;
  }
  if (known == fields.size() && twice.empty() && at[1] && at[2] && at[3]) {
    header.kind = Header::named;
    header.columns = {*at[1], *at[2], *at[3], at[0], fields.size()};
    return header;
  }
  if (at[0] || (known >= 2 && fields.size() != 3)) {
    header.kind = Header::bad;
    if (!twice.empty()) {
      header.error = "header names the column '" + twice + "' twice";
    } else if (!unknown.empty()) {
      header.error = "header column '" + unknown + "' is none of code, number, description, price";
    } else {
      for (std::size_t k = 1; k < std::size(kColumnNames); ++k)
        if (!at[k]) {
          header.error = "header has no '" + std::string(kColumnNames[k]) + "' column";
          break;
        }
    }
    return header;
  }
  if (fields.size() == 3 && is_header(trim(fields[0]), trim(fields[2])))
    header.kind = Header::positional;
  return header;
}

std::optional<std::uint64_t> parse_code(std::string_view text, std::string& error) {
  if (text.empty()) {
    error = "code is empty";
    return std::nullopt;
  }
  const std::string t = echo(text);
  if (!all_digits(text)) {
    error = "code '" + t + "' is not a whole number";
    return std::nullopt;
  }
  const std::string_view significant =
      text.substr(std::min(text.find_first_not_of('0'), text.size()));
  if (significant.empty()) {
    error = "code '" + t + "' is zero: codes start at 1";
    return std::nullopt;
  }
  if (significant.size() > 9) {
    error = "code '" + t + "' is too large: at most 9 digits, as the cashier types it";
    return std::nullopt;
  }
  std::uint64_t code = 0;
  for (char c : significant) code = code * 10 + static_cast<std::uint64_t>(c - '0');
  return code;
}

std::string placeholder_line() {
  return item_line("---", "(no item)", 0);
}

bool is_placeholder(std::string_view line) {
  static const std::string placeholder = placeholder_line();
  return line == placeholder;
}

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

BuildResult build_items(std::istream& csv, const BuildOptions& options) {
  BuildResult result;
  std::optional<std::pair<std::uint64_t, std::string>> first_whole, first_decimal;
  CsvColumns columns;
  std::string needed = "3 needed: item number, description, price";
  // With a code column: every valid code and its CSV line, and the rows laid out, by code.
  std::unordered_map<std::uint64_t, std::uint64_t> code_line;
  std::vector<std::pair<std::uint64_t, std::string>> placed;
  std::string raw;
  bool first_row = true;
  for (std::uint64_t line = 1; std::getline(csv, raw); ++line) {
    std::string_view text = raw;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
    if (trim(text).empty()) continue;

    auto refuse = [&](std::string message) {
      result.refused.push_back({line, std::move(message)});
    };
    std::string error;
    const auto fields = split_csv(text, error);
    if (!fields) {
      refuse(error);
      first_row = false;
      continue;
    }
    if (first_row) {
      first_row = false;
      const Header header = read_header(*fields);
      if (header.kind == Header::bad) {
        // The rows below cannot be read without knowing their columns.
        refuse(header.error);
        break;
      }
      if (header.kind != Header::none) {
        result.header_line = line;
        columns = header.columns;
        result.coded = columns.code.has_value();
        if (header.kind == Header::named && (result.coded || columns.count != 3)) {
          needed = std::to_string(columns.count) + " needed:";
          for (std::size_t i = 0; i < fields->size(); ++i)
            needed += (i ? ", " : " ") + lower(trim((*fields)[i]));
        }
        continue;
      }
    }
    if (fields->size() != columns.count) {
      std::string message = std::to_string(fields->size()) +
                            (fields->size() == 1 ? " field, " : " fields, ") + needed;
      if (fields->size() == 1 && text.find(';') != std::string_view::npos)
        message += " (separate them with commas)";
      refuse(std::move(message));
      continue;
    }
    const std::string_view number_text = trim((*fields)[columns.number]);
    const std::string_view description_text = trim_end((*fields)[columns.description]);
    const std::string_view price_text = trim((*fields)[columns.price]);

    const std::size_t refused_before = result.refused.size();
    std::uint64_t code = 0;  // 0: the rows' order gives it
    if (columns.code) {
      if (const auto parsed = parse_code(trim((*fields)[*columns.code]), error); !parsed) {
        refuse(error);
      } else if (const auto [at, fresh] = code_line.emplace(*parsed, line); !fresh) {
        refuse("code " + std::to_string(*parsed) + " is already the code of line " +
               std::to_string(at->second));
      } else {
        code = *parsed;
      }
    }
    std::string number, description;
    if (!to_cp437(number_text, number, error)) {
      refuse("item number " + error);
    } else if (number.empty()) {
      refuse("item number is empty");
    } else if (number.size() > kNumberWidth) {
      std::string message = "item number '" + echo(number_text) + "' is " +
                            std::to_string(number.size()) + " characters, at most 3";
      if (all_digits(number))
        message +=
            " (the number is only a label: the product code is the row's code or its place in "
            "the file; after 999 use a label of 3 characters, such as A01 or ***)";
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
    if (price_text.find('.') != std::string_view::npos && !first_decimal)
      first_decimal.emplace(line, echo(price_text));
    if (result.count == 0 || *cents < result.lowest) result.lowest = *cents;
    if (result.count == 0 || *cents > result.highest) result.highest = *cents;
    if (code != 0) {
      placed.emplace_back(code, item_line(number, description, *cents));
    } else {
      result.items += item_line(number, description, *cents);
      result.items += "\r\n";
    }
    ++result.count;
  }
  result.read_error = csv.bad();
  if (options.whole == WholePrices::unsaid && first_whole && first_decimal)
    result.mixed = MixedPrices{first_whole->first, first_whole->second, first_decimal->first,
                               first_decimal->second};
  if (!result.coded) {
    result.lines = result.count;
    return result;
  }

  // A long run of codes without an item is most likely a code mistyped.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> codes(code_line.begin(), code_line.end());
  std::sort(codes.begin(), codes.end());
  std::uint64_t previous = 0;
  for (const auto& [code, line] : codes) {
    if (code - previous - 1 > kLongestGap)
      result.refused.push_back(
          {line, "code " + std::to_string(code) + " leaves codes " + std::to_string(previous + 1) +
                     " to " + std::to_string(code - 1) + " without an item, more than " +
                     std::to_string(kLongestGap) + " in a row"});
    previous = code;
  }
  std::stable_sort(result.refused.begin(), result.refused.end(),
                   [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
  if (!result.refused.empty()) return result;

  std::sort(placed.begin(), placed.end());
  const std::string placeholder = placeholder_line();
  std::uint64_t next = 1;
  for (const auto& [code, text] : placed) {
    for (; next < code; ++next) {
      result.items += placeholder;
      result.items += "\r\n";
      result.placeholders.push_back(next);
    }
    result.items += text;
    result.items += "\r\n";
    ++next;
  }
  result.lines = next - 1;
  return result;
}

namespace {

// The lines of an item file one at a time, as register_lines gives them: two item files of
// millions of lines are compared without a copy of either.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : rest_(bytes.substr(0, bytes.find(txt::kCtrlZ))) {}
  bool next(std::string& line) {
    if (rest_.empty()) return false;
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    line.assign(rest_.substr(0, end));
    std::erase(line, '\r');
    const bool last = end == rest_.size();
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return !(last && line.empty());
  }

 private:
  std::string_view rest_;
};

}  // namespace

std::vector<std::string> register_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  Lines each(bytes);
  for (std::string line; each.next(line);) lines.push_back(line);
  return lines;
}

CodeChanges compare_codes(std::string_view previous, std::string_view items) {
  Lines before(previous), after(items);
  CodeChanges changes;
  std::string was_line, now_line;
  bool after_left = true;
  for (std::uint64_t code = 1; before.next(was_line); ++code) {
    after_left = after_left && after.next(now_line);
    if (sells_nothing(was_line)) continue;
    const std::string was(item_of(was_line));
    if (!after_left || sells_nothing(now_line))
      changes.gone.push_back({code, was, {}});
    else if (const std::string_view now = item_of(now_line); now != was)
      changes.moved.push_back({code, was, std::string(now)});
  }
  return changes;
}

}  // namespace tools
