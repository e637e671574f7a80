// The tone devices, and the choice among them at start.
#pragma once

#include <memory>

#include "console/speaker.h"

namespace con {

// The first speaker that opens: PC speaker, Linux console, sound card, silence.
std::unique_ptr<Speaker> open_speaker();

}  // namespace con
