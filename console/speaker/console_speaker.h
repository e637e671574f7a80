// The speaker of a Linux virtual console, driven with KIOCSOUND: the register may beep through
// the console it runs on.
#pragma once

#include <memory>
#include <vector>

#include "console/speaker.h"

namespace con {

class ConsoleSpeaker final : public Speaker {
 public:
  // A speaker on the first of `fds` that is a virtual console this process may sound, or null.
  static std::unique_ptr<ConsoleSpeaker> open(const std::vector<int>& fds);

  explicit ConsoleSpeaker(int fd);  // takes the descriptor over
  ~ConsoleSpeaker() override;       // stops the tone
  ConsoleSpeaker(const ConsoleSpeaker&) = delete;
  ConsoleSpeaker& operator=(const ConsoleSpeaker&) = delete;

  // As with the PC speaker, each change is made as it is called.
  void sound(std::uint16_t hz, Nanos at) override;
  void nosound(Nanos at) override;
  void silence_now() noexcept override;
  const char* name() const override { return "console"; }

 private:
  void tone(unsigned long divisor) const noexcept;
  int fd_;
};

}  // namespace con
