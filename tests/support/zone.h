// The process's time zone for one test, whatever the machine's is (the days and offsets that
// archiving and reports in the test's own process use); the one it had, back when it ends.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::testing {

class Zone {
 public:
  explicit Zone(const char* tz) {
    if (const char* was = std::getenv("TZ")) was_ = was;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (was_)
      setenv("TZ", was_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  std::optional<std::string> was_;
};

}  // namespace qv::testing
