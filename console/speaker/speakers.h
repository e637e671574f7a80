// The tone devices, and the choice among them at the first tone: the first that opens of the PC
// speaker, the Linux console, the sound card, and silence.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/speaker.h"

namespace con {

// Where each device is looked for. An empty directory or device name skips that device.
struct SpeakerOptions {
  std::string input_dir = "/dev/input";   // scanned for the PC speaker's event device
  std::vector<int> console_fds = {0, 1};  // the register's terminal, if it is a virtual console
  std::string sound_card = "default";     // the ALSA playback device
};

// The first speaker that opens: PC speaker, Linux console, sound card, silence. Never null.
// `first` is the time of the first change it will be given (the sound card's timeline starts
// there).
std::unique_ptr<Speaker> open_speaker(const SpeakerOptions& options, Nanos first);
std::unique_ptr<Speaker> open_speaker(Nanos first);

// A speaker looked for at its first tone, not before, so the register's first frame
// does not wait for the search (event devices, the console, ALSA's configuration). The first
// tone comes right after that frame; the device gets every change with its time on the
// register's timeline, as it would have, only the first one later by the search's length. The
// opener is told that first change's time.
class SpeakerOnFirstTone final : public Speaker {
 public:
  using Opener = std::function<std::unique_ptr<Speaker>(Nanos first)>;
  explicit SpeakerOnFirstTone(Opener open);

  void sound(std::uint16_t hz, Nanos at) override { device(at).sound(hz, at); }
  // Before the first tone nothing sounds: nothing to open.
  void nosound(Nanos at) override {
    if (device_) device_->nosound(at);
  }
  void silence_now() noexcept override {
    if (Speaker* s = ready_.load()) s->silence_now();
  }
  const char* name() const override { return device_ ? device_->name() : "not yet looked for"; }
  bool opened() const { return device_ != nullptr; }

 private:
  Speaker& device(Nanos first);

  Opener open_;
  std::unique_ptr<Speaker> device_;
  std::atomic<Speaker*> ready_{nullptr};  // for a signal handler
};

}  // namespace con
