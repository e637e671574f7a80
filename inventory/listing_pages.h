// The inventory listing's pages: while the item file has not ended, up to 23 reads of a line
// each, then a pause. The listing screen and its fuzz target both run this one loop.
#pragma once

#include <cstddef>
#include <string_view>

#include "inventory/dosfile.h"
#include "inventory/item_line.h"

namespace inv {

inline constexpr int kListingPageLines = 23;

// `line(text)` for each piece read (up to 254 characters, or through a line feed), `pause()`
// after each page, the last one too.
template <class Line, class Pause>
void list_pages(DosFile& items, Line&& line, Pause&& pause) {
  while (!items.eof()) {
    for (int i = 0; i < kListingPageLines; ++i) {
      char junk[kListingRead + 1];
      std::size_t taken;
      if (!items.read(junk, kListingRead, taken)) break;
      line(std::string_view(junk, taken));
    }
    pause();
  }
}

}  // namespace inv
