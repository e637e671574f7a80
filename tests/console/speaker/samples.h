// Tones read back off a run of samples: each tone and the silence before it, counted in samples.
#pragma once

#include <cstdint>
#include <vector>

namespace con::test {

struct Span {
  std::int64_t start = 0, length = 0;  // samples
  double hz = 0;                       // from the zero crossings; 0 for silence
};
// The tones on a recording, in order, with the silence before each (and after the last).
struct Recording {
  std::vector<Span> tones;
  std::vector<Span> gaps;  // gaps[i] comes before tones[i]; gaps.back() is the tail
};
Recording read_tones(const std::vector<std::int16_t>& samples, unsigned rate);

}  // namespace con::test
