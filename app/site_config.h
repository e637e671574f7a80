// The site's own exit passcode, from the configuration file read at start: one line
// "passcode = K", blank lines and # comments allowed; and the receipt printer's lines. The file is
// trusted only when root owns it and no one else may write it, since whoever writes it holds the
// key to the register.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "printer/settings.h"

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

struct PrinterSetting {
  enum class Outcome { absent, set, refused };
  Outcome outcome = Outcome::absent;  // absent: no printer line, the register as it always was
  prn::Settings settings;
  std::string error;  // for refused, as for the passcode
};

// The printer's lines of the same file: printer, receipt_width, receipt_header (repeated),
// receipt_footer (repeated), drawer, drawer_pin. A printer path that is a symbolic link or a
// folder is refused here; one that is missing or that nobody reads is waited for.
PrinterSetting load_printer(const std::filesystem::path& path, uid_t trusted_owner = 0);
PrinterSetting parse_printer(const std::string& text);

// Both, from one reading of the file: what the register reads at start.
struct SiteSettings {
  PasscodeSetting passcode;
  PrinterSetting printer;
};
SiteSettings load_site(const std::filesystem::path& path, char configured, uid_t trusted_owner = 0);

}  // namespace qv
