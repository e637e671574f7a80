// The site's own exit passcode, from the configuration file read at start: one line
// "passcode = K", blank lines and # comments allowed. The file is trusted only when root owns it
// and no one else may write it, since whoever writes it holds the key to the register.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qv {

struct PasscodeSetting {
  enum class Outcome {
    absent,   // no file: the passcode the register was configured with
    set,      // the file names the passcode
    refused,  // the file is there but cannot be trusted or read: the register must not start
  };
  Outcome outcome = Outcome::absent;
  char passcode = 0;  // for absent, the configured one
  std::string error;  // for refused: what is wrong, for a message after the path
};

// Reads and checks the file at `path`. `trusted_owner` is root but for tests.
PasscodeSetting load_passcode(const std::filesystem::path& path, char configured,
                              uid_t trusted_owner = 0);

// The text of such a file. `error` names the line at fault.
PasscodeSetting parse_passcode(const std::string& text, char configured);

}  // namespace qv
