// The tone devices, and the choice among them at start: the first that opens of the PC speaker,
// the Linux console, the sound card, and silence.
#pragma once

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
std::unique_ptr<Speaker> open_speaker(const SpeakerOptions& options);
std::unique_ptr<Speaker> open_speaker();

}  // namespace con
