// The register's framed box.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace con {

// A double-line frame in the rectangle (ulx, uly)-(lrx, lry); its interior becomes the current
// window, cursor at its top-left.
void border(Console& con, std::int16_t ulx, std::int16_t uly, std::int16_t lrx, std::int16_t lry);

}  // namespace con
