// A tone as the register's sound tables write it: a frequency, how long it sounds and the
// silence after it. The tables are played as they stand and read by whoever needs their length.
#pragma once

#include <cstdint>
#include <span>

#include "console/sounds.h"

namespace qv {

struct Tone {
  std::uint16_t freq, time, pause;  // hertz, milliseconds, milliseconds
};

// Each tone of `tones` in turn, its silence after it.
inline void play(con::Console& con, std::span<const Tone> tones) {
  for (const Tone& t : tones) con::sounds(con, t.freq, t.time, t.pause);
}

// The same, with slices of `work` done in the tones and their silences.
inline void play(con::Console& con, std::span<const Tone> tones, con::SlicedWork& work) {
  for (const Tone& t : tones) con::sounds(con, t.freq, t.time, t.pause, work);
}

// How long `tones` take to play, silences included, in milliseconds.
constexpr int length_ms(std::span<const Tone> tones) {
  int ms = 0;
  for (const Tone& t : tones) ms += t.time + t.pause;
  return ms;
}

}  // namespace qv
