// Building an item file from CSV rows of item number, description and price. The n-th item
// written stands on line n, so its product code is n.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct Refusal {
  std::uint64_t line;  // the CSV line
  std::string message;
};

struct BuildResult {
  std::string items;                         // the item file, lines ending in CR LF
  std::uint64_t count = 0;                   // items in it
  std::optional<std::uint64_t> header_line;  // the line taken as a header, if any
  std::vector<Refusal> refused;              // rows that could not be laid out
  bool read_error = false;                   // the CSV could not be read to its end
};

// Reads the whole CSV text. When any row is refused, `items` is to be thrown away.
BuildResult build_items(std::istream& csv);

// One CSV line split into its fields: a field in double quotes may hold commas, and "" inside
// it stands for one quote; fields without quotes are trimmed of blanks and tabs. nullopt, with
// `error` set, for a quote that is not closed or text after a closing quote.
std::optional<std::vector<std::string>> split_csv(std::string_view line, std::string& error);

// The price as cents: digits alone are cents (389), a decimal point makes dollars (3.89, 3.8,
// .50). nullopt, with `error` set, for anything else, a negative amount, more than two
// decimals or more than 9 digits of cents.
std::optional<std::int64_t> parse_price(std::string_view text, std::string& error);

// The item line for one row, without its line end: the number in columns 1-3 (digits padded
// with zeros, 7 -> 007; other text right-aligned), the description in 5-53 padded with blanks,
// the price in cents right-aligned in 55-63. The texts are code page 437 and must fit.
std::string item_line(std::string_view number, std::string_view description, std::int64_t cents);

}  // namespace tools
