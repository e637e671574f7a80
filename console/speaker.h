// The speaker port: the console hands every tone change to a Speaker together with its time on
// the register's clock, so a device can place each change exactly where it belongs.
#pragma once

#include <cstdint>

#include "console/clock.h"

namespace con {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Start (or change to) a continuous tone of `hz` hertz at time `at`. Never called below 19 Hz.
  virtual void sound(std::uint16_t hz, Nanos at) = 0;
  // Stop the tone at time `at`.
  virtual void nosound(Nanos at) = 0;
  // Silence the device at once, whatever the timeline says. Must be safe to call more than once,
  // and from a fatal-signal handler (only async-signal-safe work).
  virtual void silence_now() noexcept = 0;
  virtual const char* name() const = 0;
};

// A speaker that makes no sound.
class SilentSpeaker final : public Speaker {
 public:
  void sound(std::uint16_t, Nanos) override {}
  void nosound(Nanos) override {}
  void silence_now() noexcept override {}
  const char* name() const override { return "silence"; }
};

}  // namespace con
