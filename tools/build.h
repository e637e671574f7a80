// Building an item file from CSV rows of item number, description and price. An item's line is
// its product code: the row's code column when the CSV has one, otherwise its place among the
// rows. A rebuild is compared with the file it replaces, so that no code sells another item
// unnoticed.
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

// The columns a CSV's header names, by their place in the row.
struct CsvColumns {
  std::size_t number = 0, description = 1, price = 2;
  std::optional<std::size_t> code;  // without it, the rows' order gives the codes
  std::size_t count = 3;            // fields in a row
};

// What a first row is. A header names its columns when each of its fields is one of "code",
// "number", "description" and "price" (any case, any order, each once; the last three needed);
// a row that names some of them beside a "code" or beside fields past three is a header gone
// wrong, and `error` says how. A row of three fields without a digit in the first nor in the
// third is a header whose columns are in the usual order.
struct Header {
  enum Kind { none, positional, named, bad } kind = none;
  CsvColumns columns;
  std::string error;  // for `bad`
};
Header read_header(const std::vector<std::string>& fields);

// The code column's text as a product code: digits only, from 1, at most 9 digits.
std::optional<std::uint64_t> parse_code(std::string_view text, std::string& error);

// Codes no row claims are laid out as this placeholder: nothing to sell, nothing charged.
std::string placeholder_line();
bool is_placeholder(std::string_view line);  // a line without its line end

// A run of codes without an item longer than this is taken for a slip (10017 for 17), and the
// row after it refused.
inline constexpr std::uint64_t kLongestGap = 1000;

struct BuildResult {
  std::string items;                         // the item file, lines ending in CR LF
  std::uint64_t count = 0;                   // items in it, not counting placeholders
  std::uint64_t lines = 0;                   // lines in it: the highest code
  std::vector<std::uint64_t> placeholders;   // the codes laid out as the placeholder
  bool coded = false;                        // the CSV has a code column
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

// The lines of an item file as the register reads them: carriage returns dropped, a Ctrl-Z
// ending the file; a last line without a line end counts when it holds anything.
std::vector<std::string> register_lines(std::string_view bytes);

// A code of the previous item file that sells another item in the new one (`now` set), or no
// item at all (`now` empty: the placeholder or past the new file's end). `was` and `now` are
// the item number and description, columns 1-53 without their trailing blanks, code page 437.
struct CodeChange {
  std::uint64_t code;
  std::string was, now;
};
struct CodeChanges {
  std::vector<CodeChange> moved;  // the item number or the description differ
  std::vector<CodeChange> gone;   // the code sold an item and sells none now
};

// Each code's item in `previous` against the same code in `items` (both whole item files).
// A code that sold nothing before (the placeholder, a blank line) may take any item; a price
// change is no change of item.
CodeChanges compare_codes(std::string_view previous, std::string_view items);

}  // namespace tools
