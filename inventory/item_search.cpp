// The item search in slices.
#include "inventory/item_search.h"

#include "inventory/items.h"

namespace inv {

ItemSearch::ItemSearch(DosFile& items, std::int32_t code) : items_(items) {
  const auto skip = lines_before(code);
  ended_ = !skip;  // names no line
  left_ = skip.value_or(0);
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
