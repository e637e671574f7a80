// Finding an item by its code a block of the item file at a time, so the lookup can do it in
// slices while its "Searching" dots are written, each slice short enough to keep the next dot's
// deadline.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "inventory/dosfile.h"

namespace inv {

class ItemSearch final : public con::SlicedWork {
 public:
  // The file as opened, standing at its start; `code` as find_item takes it.
  ItemSearch(DosFile& items, std::int32_t code);

  bool done() const override { return left_ == 0 || ended_; }
  // Reads at most one block of the file; a stop asked for meanwhile throws (DosFile).
  void step() override;
  // The rest of the search, then find_item's answer: true when the file stands at the start of
  // line `code`.
  bool found();

 private:
  DosFile& items_;
  std::uint64_t left_ = 0;  // lines still to skip
  bool ended_ = false;      // no such line: a code below 1, or the file ended first
};

}  // namespace inv
