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

// What a whole number in the price column is. A spreadsheet saves $2.00 as "2", so a column that
// mixes whole numbers and decimals cannot be read without the owner saying which.
enum class WholePrices {
  unsaid,   // cents, unless the column also holds decimals: then the build is refused
  cents,    // 389 is $3.89
  dollars,  // 2 is $2.00
};

struct BuildOptions {
  WholePrices whole = WholePrices::unsaid;
};

// A price column with both kinds of numbers, and the first row of each.
struct MixedPrices {
  std::uint64_t whole_line;
  std::string whole;
  std::uint64_t decimal_line;
  std::string decimal;
};

struct BuildResult {
  std::string items;                         // the item file, lines ending in CR LF
  std::uint64_t count = 0;                   // items in it
  std::optional<std::uint64_t> header_line;  // the line taken as a header, if any
  std::vector<Refusal> refused;              // rows that could not be laid out
  std::optional<MixedPrices> mixed;          // whole numbers and decimals, unit unsaid
  std::int64_t lowest = 0, highest = 0;      // the price range written, in cents
  bool read_error = false;                   // the CSV could not be read to its end

  // Whether the item file may be written: every row laid out, the prices' unit known.
  bool ok() const { return !read_error && refused.empty() && !mixed; }
};

// Reads the whole CSV text. Unless `ok()`, `items` is to be thrown away.
BuildResult build_items(std::istream& csv, const BuildOptions& options = {});

// One CSV line split into its fields: a field in double quotes may hold commas, and "" inside
// it stands for one quote; fields without quotes are trimmed of blanks and tabs. nullopt, with
// `error` set, for a quote that is not closed or text after a closing quote.
std::optional<std::vector<std::string>> split_csv(std::string_view line, std::string& error);

// The price as cents: a decimal point makes dollars (3.89, 3.8, .50), digits alone are cents
// (389) or, with `whole` dollars, dollars (2 -> 200). nullopt, with `error` set, for anything
// else, a negative amount, more than two decimals or more than 9 digits of cents.
std::optional<std::int64_t> parse_price(std::string_view text, std::string& error,
                                        WholePrices whole = WholePrices::cents);

// True when `text` is written as a whole number that is not zero: the one kind of price whose
// unit depends on the column.
bool is_whole_price(std::string_view text);

// The item line for one row, without its line end, laid out by inv::lay_out_item: a number of
// digits padded with zeros (7 -> 007). The texts are code page 437 and must fit their columns.
std::string item_line(std::string_view number, std::string_view description, std::int64_t cents);

}  // namespace tools
