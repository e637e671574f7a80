// The register's tone routine.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace con {

// One tone of `freq` hertz for `time` milliseconds, then `pause` milliseconds of silence.
void sounds(Console& con, std::uint16_t freq, std::uint16_t time, std::uint16_t pause);
// The same tone, with slices of `work` done while it sounds and in its silence.
void sounds(Console& con, std::uint16_t freq, std::uint16_t time, std::uint16_t pause,
            SlicedWork& work);

}  // namespace con
