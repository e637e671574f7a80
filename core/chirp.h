// The chirp that acknowledges a choice: four rising 10 ms tones, 1 ms of silence after each.
#pragma once

#include <array>

#include "core/tones.h"

namespace qv {

inline constexpr std::array<Tone, 4> kChirp = {{
    {1000, 10, 1},
    {1500, 10, 1},
    {2000, 10, 1},
    {2500, 10, 1},
}};

}  // namespace qv
