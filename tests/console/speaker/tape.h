// A sound card that is a file: ALSA's file plugin in front of its null sink, under an ALSA
// configuration of this test process's own. What the card played is read back off the file.
#pragma once

#include <cstdint>
#include <vector>

namespace con::test {

// The ALSA device name of the tape: "default", the device the register opens; the first call sets
// up the configuration.
const char* tape_device();
// The samples the last closed tape device recorded.
std::vector<std::int16_t> tape_samples();

}  // namespace con::test
