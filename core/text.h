// Text pieces as the screens print them with "%s": up to the first NUL byte (files/text_rules.h).
#pragma once

#include "files/text_rules.h"

namespace qv {

using txt::c_text;

}  // namespace qv
