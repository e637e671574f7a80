// The register's tone routine.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace con {

// One tone of `freq` hertz for `time` milliseconds, then `pause` milliseconds of silence.
void sounds(Console& con, std::uint16_t freq, std::uint16_t time, std::uint16_t pause);

}  // namespace con
