// The register's clock: steady, counted in nanoseconds from an arbitrary epoch. It is
// std::chrono::steady_clock, which is CLOCK_MONOTONIC, so one reading serves a condition
// variable, ppoll and clock_nanosleep alike.
#pragma once

#include <chrono>

namespace con {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;  // a time on the register's clock, or a length of time

inline Nanos clock_now() {
  return Clock::now().time_since_epoch();
}

}  // namespace con
