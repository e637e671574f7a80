// The counter's devices beside the screen, as the sale screens see them: the receipt printer and
// the cash drawer wired to it. The screens tell them what happened and never wait on them.
#pragma once

#include <cstdint>

namespace qv {

class CounterDevices {
 public:
  virtual ~CounterDevices() = default;
  // The total screen has been drawn and is about to wait for its key (once per total screen).
  virtual void total_shown() = 0;
  // A sale ended at the sale screen's "3" and is sale `number` of the folder's archive (0 when it
  // could not be archived and was kept or set aside); `totalled` when its total screen came after
  // its last item.
  virtual void sale_ended(std::int64_t number, bool totalled) = 0;
};

}  // namespace qv
