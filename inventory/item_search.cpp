// The item search in slices.
#include "inventory/item_search.h"

namespace inv {

ItemSearch::ItemSearch(DosFile& items, std::int32_t code) : items_(items) {
  if (code < 1) {
    ended_ = true;  // names no line
  } else {
    left_ = static_cast<std::uint64_t>(code) - 1;
  }
}

void ItemSearch::step() {
  if (done()) return;
  left_ -= items_.skip_lines(left_, 1);
  if (items_.eof()) ended_ = left_ > 0;
}

bool ItemSearch::found() {
  while (!done()) step();
  return left_ == 0 && !ended_;
}

}  // namespace inv
