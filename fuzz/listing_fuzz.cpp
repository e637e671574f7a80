// The inventory listing's own page loop over the item file: while the file has not ended, a page of
// up to 23 reads of 255, then the pause. Every character of the file is shown once and in
// order, each page but the last is full, and the number of pages follows from the pieces.
//
// Input: the delivery settings (support.h); the rest is the item file.
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "inventory/items.h"
#include "inventory/listing_pages.h"

namespace {

using fuzz::escaped;
using fuzz::fail;

constexpr std::size_t kPageLines = inv::kListingPageLines;

// The pieces the listing shows: up to 254 characters, or through a line feed.
struct Expected {
  std::vector<std::string_view> pieces;
  bool last_met_end = false;  // the last piece was cut by the end of the file
};

Expected expected(std::string_view text) {
  Expected e;
  const std::size_t most = inv::kListingRead - 1;
  while (!text.empty()) {
    std::size_t len = std::min(text.find('\n') + 1, most);  // npos + 1 is 0
    if (len == 0) len = std::min(text.size(), most);
    e.last_met_end = len == text.size() && len < most && text.back() != '\n';
    e.pieces.push_back(text.substr(0, len));
    text.remove_prefix(len);
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  fuzz::Delivery how;
  if (!fuzz::take_delivery(in, how)) return 0;
  const std::string bytes = fuzz::file_bytes(how, in.rest());
  const std::string text = fuzz::model_text(bytes);
  const Expected want = expected(text);
  const std::size_t reads = want.pieces.size();
  // A page's worth more when the end is met only by the read after the last piece.
  const std::size_t want_pages =
      want.last_met_end ? (reads + kPageLines - 1) / kPageLines : reads / kPageLines + 1;

  auto items = fuzz::open_file(bytes, how);
  std::string shown;
  std::size_t pages = 1, piece = 0, lines = 0;  // the page being shown, its lines so far
  inv::list_pages(
      *items,
      [&](std::string_view got) {
        if (piece >= reads)
          fail("page %zu: read %s past the file's end", pages, escaped(got).c_str());
        if (got != want.pieces[piece])
          fail("page %zu, line %zu: shows %s, not %s", pages, lines + 1, escaped(got).c_str(),
               escaped(want.pieces[piece]).c_str());
        ++piece;
        ++lines;
        shown += got;
      },
      [&] {
        if (lines < kPageLines && !items->eof())
          fail("page %zu: a read failed before the file's end", pages);
        if (lines < kPageLines && piece != reads)
          fail("page %zu ends after %zu lines with %zu pieces left", pages, lines, reads - piece);
        // Each page but the last shows a piece at least, so more pages than pieces is a loop.
        if (pages > reads + 1)
          fail("page %zu of a file of %zu pieces: the listing goes on", pages, reads);
        ++pages;
        lines = 0;
      });
  --pages;  // counted on past the last
  if (shown != text) fail("the listing showed %s, not the file", escaped(shown).c_str());
  if (pages != want_pages)
    fail("%zu pages for %zu pieces (the last %s the end), not %zu", pages, reads,
         want.last_met_end ? "meets" : "does not meet", want_pages);
  return 0;
}
