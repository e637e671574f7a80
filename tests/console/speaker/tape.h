// A sound card that is a file: ALSA's file plugin in front of its null sink, under an ALSA
// configuration of this test process's own. The tones are read back off the file by their samples.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/speaker.h"

namespace con::test {

// The ALSA device name of the tape: "default", the device the register opens; the first call sets
// up the configuration.
const char* tape_device();
// The samples the last closed tape device recorded.
std::vector<std::int16_t> tape_samples();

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

double ms(std::int64_t samples, unsigned rate);

// The register's side: changes on exact millisecond deadlines, the thread sleeping to each one.
class Timeline {
 public:
  Timeline();
  Nanos at() const { return at_; }
  void wait(int ms);       // sleeps to the next deadline
  void oversleep(int ms);  // sleeps past the current deadline, which stays where it is
  // How much later than asked the thread woke, at worst: on a busy machine the calls meant to be
  // on time, or late by a given amount, may come later still.
  Nanos worst_wake() const { return worst_wake_; }

 private:
  void sleep_to(Nanos at);
  Nanos at_;
  Nanos worst_wake_{0};
};

// sound(hz) at the deadline, `time` ms later nosound, then a pause of `pause` ms.
void sounds(Speaker& speaker, Timeline& timeline, std::uint16_t hz, int time, int pause);

}  // namespace con::test
