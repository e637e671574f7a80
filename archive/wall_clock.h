// The wall clock: the one place the register and the owner's tools ask what time it is now, for
// a stamp, a period, a report's "printed" line or a receipt's note. Tests set it here, as the
// console's virtual clock is set for the screens; steady waits keep con::Clock.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace arc {

std::time_t wall_now();  // the system's time, unless a test set the clock

// For tests: the clock stands at `at` (every reading gives it) until set again or reset.
void stand_wall_clock(std::time_t at);
// For tests and the test build's programs: the clock reads `at` now and runs on from it.
void start_wall_clock(std::time_t at);
void reset_wall_clock();  // the system's time again

// "@SECONDS" (Unix seconds, as `date +@%s` prints), the only form a start instant is given in.
std::optional<std::time_t> parse_instant(std::string_view text);

// A test's clock for one scope: stands at `at`, the system's time again when it ends.
class StandingClock {
 public:
  explicit StandingClock(std::time_t at) { stand_wall_clock(at); }
  ~StandingClock() { reset_wall_clock(); }
  StandingClock(const StandingClock&) = delete;
  StandingClock& operator=(const StandingClock&) = delete;
};

}  // namespace arc
