// The two screens that only read the item file: the inventory listing and the product lookup.
#pragma once

#include "core/register.h"

namespace qv {

Next list(Register& r);
Next find(Register& r);

}  // namespace qv
