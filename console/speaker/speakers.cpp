// The choice of tone device, made at the first tone: each device that cannot be opened passes to
// the next.
#include "console/speaker/speakers.h"

#include <sched.h>

#include "console/speaker/console_speaker.h"
#include "console/speaker/pc_speaker.h"
#include "console/speaker/sound_card.h"

namespace con {

std::unique_ptr<Speaker> open_speaker(const SpeakerOptions& options, Nanos first) {
  if (!options.input_dir.empty()) {
    if (auto speaker = PcSpeaker::open(options.input_dir)) return speaker;
  }
  if (auto speaker = ConsoleSpeaker::open(options.console_fds)) return speaker;
  if (!options.sound_card.empty()) {
    if (auto speaker = SoundCard::open(options.sound_card, first)) return speaker;
  }
  return std::make_unique<SilentSpeaker>();
}

std::unique_ptr<Speaker> open_speaker(Nanos first) {
  return open_speaker(SpeakerOptions{}, first);
}

SpeakerOnFirstTone::SpeakerOnFirstTone(Opener open) : open_(std::move(open)) {}

Speaker& SpeakerOnFirstTone::device(Nanos first) {
  if (!device_) {
    // The frame just written is on its way to the terminal (a pseudo-terminal hands it on from
    // a kernel worker): let that run before the search takes the processor for a millisecond.
    sched_yield();
    device_ = open_(first);
    if (!device_) device_ = std::make_unique<SilentSpeaker>();
    ready_ = device_.get();
  }
  return *device_;
}

}  // namespace con
