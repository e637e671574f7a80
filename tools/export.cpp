// Each item line split into its columns, as build lays them out, and checked by laying the
// row out again.
#include "tools/export.h"

#include <algorithm>

#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/item_line.h"
#include "tools/build.h"
#include "tools/text.h"

namespace tools {
namespace {

// Printable ASCII, the same in code page 437 and in UTF-8.
bool plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Code page 437 as UTF-8, each byte its glyph.
std::string utf8(std::string_view cp437) {
  return plain(cp437) ? std::string(cp437) : shown(cp437, cp437.size());
}

// Why the row of `line` would not build `line` again; empty when it would.
std::string differs(std::string_view line, std::string_view number, std::string_view description,
                    std::int64_t cents) {
  std::string back, error;
  if (number.empty()) return "no item number in columns 1-3: build refuses the row";
  if (!plain(number) && (!to_cp437(utf8(number), back, error) || back != number))
    return "item number " + error + ": build refuses the row";
  if (!plain(description) && (!to_cp437(utf8(description), back, error) || back != description))
    return "description " + error + ": build refuses the row";
  if (cents < 0) return "negative price: build refuses the row";
  if (item_line(number, description, cents) != line)
    return "not laid out as build lays it out, so built again the line changes ('quintavo-items "
           "check' says how)";
  return {};
}

}  // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos &&
      (text.empty() || (text.front() != ' ' && text.front() != '\t')))
    return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out += '"';
}

ExportResult export_items(std::string_view items) {
  const std::vector<std::string> lines = register_lines(items);
  std::size_t last_item = 0;  // lines up to here; placeholders after it keep their rows
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!is_placeholder(lines[i])) last_item = i + 1;

  ExportResult result;
  result.csv = "code,number,description,price\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (i < last_item && is_placeholder(line)) continue;
    const std::string_view number = txt::trim(inv::field(line, inv::kNumber));
    const std::string_view description = txt::trim_end(inv::field(line, inv::kDescription));
    const std::int64_t cents = inv::to_cents(inv::field(line, inv::kPrice));
    result.csv += std::to_string(i + 1);
    result.csv += ',';
    result.csv += csv_field(utf8(number));
    result.csv += ',';
    result.csv += csv_field(utf8(description));
    result.csv += ',';
    result.csv += inv::format_cents(cents);
    result.csv += '\n';
    ++result.rows;
    if (std::string why = differs(line, number, description, cents); !why.empty())
      result.differ.push_back({i + 1, std::move(why)});
  }
  return result;
}

}  // namespace tools
