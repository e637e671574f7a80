// The choice of tone device at start.
#include "console/speaker/speakers.h"

namespace con {

std::unique_ptr<Speaker> open_speaker() { return std::make_unique<SilentSpeaker>(); }

}  // namespace con
