// Finding an item by its code and reading its pieces, against the file's lines: code N is found
// when line N starts within the file (a code below 1 names no line, and nothing is read), the
// item is there when that line holds something, and the pieces come from that line alone; the
// next line follows.
//
// Input: the delivery settings (support.h); a byte f; the code: with f's bit 0 one signed byte,
// else four (little-endian); f / 2 % 3 picks the pieces: the lookup's, add item's, the
// journal's. The rest is the item file.
#include <algorithm>
#include <cstring>
#include <span>

#include "fuzz/support.h"
#include "inventory/items.h"

namespace {

using fuzz::escaped;
using fuzz::fail;

template <std::size_t K>
void check_item(inv::DosFile& items, const std::array<std::size_t, K>& sizes,
                const std::vector<std::string_view>& lines, std::size_t line) {
  const auto item = inv::read_pieces(items, sizes);
  const bool exists = line <= lines.size();
  if (item.has_value() != exists)
    fail("line %zu of %zu: the item is %s", line, lines.size(), item ? "there" : "missing");
  if (!item) {
    if (!items.eof()) fail("line %zu: no item, and the file has not ended", line);
    return;
  }
  fuzz::check_pieces(lines[line - 1], sizes, item->text, item->line_ended, "the item");

  // The rest of the line passed over, the next read is the next line's start.
  if (!item->line_ended) items.skip_line();
  const auto next = items.read_string(inv::kListingRead);
  if (line < lines.size()) {
    const std::string_view want = lines[line].substr(0, inv::kListingRead - 1);
    if (next != want)
      fail("line %zu: after the item comes %s, not %s", line,
           next ? escaped(*next).c_str() : "nothing", escaped(want).c_str());
  } else if (next) {
    fail("line %zu, the last: after it comes %s", line, escaped(*next).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  fuzz::Delivery how;
  std::uint8_t f;
  if (!fuzz::take_delivery(in, how) || !in.take(f)) return 0;
  std::int32_t code;
  if (f & 1) {
    std::uint8_t b;
    if (!in.take(b)) return 0;
    code = static_cast<std::int8_t>(b);
  } else {
    std::uint8_t b[4];
    for (auto& x : b) {
      if (!in.take(x)) return 0;
    }
    std::uint32_t u = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
    std::memcpy(&code, &u, sizeof code);
  }

  const std::string bytes = fuzz::file_bytes(how, in.rest());
  const std::string text = fuzz::model_text(bytes);
  const auto lines = fuzz::model_lines(text);
  const auto line_feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  auto items = fuzz::open_file(bytes, how);
  if (code < 1) {
    if (inv::find_item(*items, code) || items->eof())
      fail("code %d names no line, yet find_item found it or read", code);
    return 0;
  }
  const auto line = static_cast<std::size_t>(code);
  // Line N starts within the file when N - 1 line feeds come before it.
  const bool starts = line - 1 <= line_feeds;

  const bool found = inv::find_item(*items, code);
  if (found != starts)
    fail("code %d: find_item %s; the file has %zu line feeds", code, found ? "found it" : "did not",
         line_feeds);
  if (items->eof() == found)
    fail("code %d: after find_item (%d) eof() is %d", code, found, items->eof());
  if (!found) return 0;

  switch (f / 2 % 3) {
    case 0:
      check_item(*items, inv::kLookupPieces, lines, line);
      break;
    case 1:
      check_item(*items, inv::kAddItemPieces, lines, line);
      break;
    default:
      check_item(*items, inv::kJournalPieces, lines, line);
      break;
  }
  return 0;
}
