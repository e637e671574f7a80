// The PC speaker through its Linux input device ("PC Speaker", the pcspkr driver): a tone is an
// EV_SND/SND_TONE event carrying the frequency, 0 stops it.
#pragma once

#include <memory>
#include <string>

#include "console/speaker.h"

namespace con {

class PcSpeaker final : public Speaker {
 public:
  // The first event device in `input_dir` that is a character device with a tone, or null.
  static std::unique_ptr<PcSpeaker> open(const std::string& input_dir);

  explicit PcSpeaker(int fd);  // takes the descriptor over
  ~PcSpeaker() override;       // stops the tone
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  // The calls arrive when their time has come, and the speaker has no buffer: each change is
  // made as it is called, and `at` is not needed.
  void sound(std::uint16_t hz, Nanos at) override;
  void nosound(Nanos at) override;
  void silence_now() noexcept override;
  const char* name() const override { return "pc speaker"; }

 private:
  void tone(int hz) const noexcept;
  int fd_;
};

}  // namespace con
