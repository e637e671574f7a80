// The register as a program: the folder lock, the terminal, the speaker, the console, then the
// screens. Returns the exit status.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "app/settings.h"
#include "app/site_config.h"
#include "console/terminal/terminal.h"

namespace qv {

// The register with the exit passcode and the receipt printer (none by default) given.
int run_program(const con::TerminalOptions& options = {}, char passcode = kExitPasscode,
                const PrinterSetting& printer = {});

// The register as it starts: the site file (root's, but for tests) read once, a passcode or
// printer line it cannot trust or use refused with its message (status 11), then run_program.
int start_register(const std::filesystem::path& site_file, uid_t site_owner = 0);

// The whole program: the command line, then the register with the site file at `site_file`.
int register_main(int argc, char** argv, const char* site_file);

}  // namespace qv
