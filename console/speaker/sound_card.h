// The sound card through ALSA: the speaker's square wave, with every change placed on its exact
// sample, so a 10 ms tone is 10 ms of samples however late the thread wakes.
#pragma once

#include <memory>
#include <string>

#include "console/speaker.h"

namespace con {

class SoundCard final : public Speaker {
 public:
  // The ALSA playback device `device` (e.g. "default") set up for the speaker, or null if it
  // cannot be opened or takes none of the formats. ALSA's own messages are kept off the screen.
  // The timeline of samples starts at `origin` (the present, if that is earlier): the time of the
  // first change, when the card is opened for it, so that change keeps its exact sample.
  static std::unique_ptr<SoundCard> open(const std::string& device, Nanos origin);

  // Plays out what is due, leaves silence and closes the device.
  ~SoundCard() override;
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  void sound(std::uint16_t hz, Nanos at) override;
  void nosound(Nanos at) override;
  void silence_now() noexcept override;
  const char* name() const override { return "sound card"; }

  unsigned rate() const;  // samples a second

  struct Impl;

 private:
  explicit SoundCard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace con
