// The register as a program: the folder lock, the terminal, the speaker, the console, then the
// screens. Returns the exit status.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "app/settings.h"
#include "console/terminal/terminal.h"

namespace qv {

// `site_file` (root's, but for tests) names the receipt printer, if the site has one.
int run_program(const con::TerminalOptions& options = {}, char passcode = kExitPasscode,
                const std::filesystem::path& site_file = kConfigFile, uid_t site_owner = 0);

}  // namespace qv
