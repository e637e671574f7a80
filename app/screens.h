// The program-flow screens: title box, main menu, exit lock, and the driver that runs them all.
#pragma once

#include "core/register.h"

namespace qv {

void header(Register& r);
Next main(Register& r);
Next leave(Register& r);
void code(Register& r);

// Shows screens from the main menu on until one ends the program; returns the exit status.
int run(Register& r);

}  // namespace qv
