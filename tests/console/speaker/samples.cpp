// Reading tones off samples: a square wave is never 0 while it sounds.
#include "samples.h"

namespace con::test {

Recording read_tones(const std::vector<std::int16_t>& samples, unsigned rate) {
  Recording recording;
  Span gap;
  const auto n = static_cast<std::int64_t>(samples.size());
  for (std::int64_t i = 0; i < n;) {
    std::int64_t end = i;
    if (samples[i] == 0) {
      while (end < n && samples[end] == 0) ++end;
      gap.length += end - i;  // a gap may begin before the first tone
    } else {
      std::int64_t first = -1, last = -1, crossings = 0;
      for (end = i + 1; end < n && samples[end] != 0; ++end) {
        if ((samples[end] > 0) != (samples[end - 1] > 0)) {
          if (first < 0) first = end;
          last = end;
          ++crossings;
        }
      }
      Span tone{i, end - i, 0};
      if (crossings >= 2)
        tone.hz = (crossings - 1) / 2.0 * rate / static_cast<double>(last - first);
      recording.gaps.push_back(gap);
      recording.tones.push_back(tone);
      gap = Span{end, 0, 0};
    }
    i = end;
  }
  recording.gaps.push_back(gap);
  return recording;
}

}  // namespace con::test
