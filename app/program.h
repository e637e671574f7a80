// The register as a program: the folder lock, the terminal, the speaker, the console, then the
// screens. Returns the exit status.
#pragma once

#include "app/settings.h"
#include "console/terminal/terminal.h"

namespace qv {

int run_program(const con::TerminalOptions& options = {}, char passcode = kExitPasscode);

}  // namespace qv
