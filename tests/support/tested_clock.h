// The test build's programs start their wall clock where the test says: QV_NOW=@SECONDS (Unix
// seconds) and the clock runs on from that instant. Only these programs read it; the installed
// ones have no such variable.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "archive/wall_clock.h"

namespace qvtest {

// False, with the reason on standard error, for a QV_NOW that is not @SECONDS.
inline bool start_clock_from_environment(const char* program) {
  const char* now = std::getenv("QV_NOW");
  if (!now || !*now) return true;
  const auto at = arc::parse_instant(now);
  if (!at) {
    std::fprintf(stderr, "%s (test build): QV_NOW='%s' is not @SECONDS\n", program, now);
    return false;
  }
  arc::start_wall_clock(*at);
  return true;
}

}  // namespace qvtest
