// The point of sale: the sale menu, the sale screen, adding an item and the sale total.
#pragma once

#include "core/register.h"

namespace qv {

Next menu(Register& r);
Next pos(Register& r);
Next cont(Register& r);
Next done(Register& r);

}  // namespace qv
