// The register as a program: the folder lock, the terminal, the speaker, the console, then the
// screens. Returns the exit status.
#pragma once

#include "console/terminal/terminal.h"

namespace qv {

int run_program(const con::TerminalOptions& options = {});

}  // namespace qv
