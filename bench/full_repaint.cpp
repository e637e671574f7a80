// The register drawing every cell again at every wait: app/quintavo.cpp but for the terminal
// option, so the cashier's clock can weigh what drawing only the changed cells saves.
#include "app/program.h"

int main() {
  return qv::run_program({.full_repaint = true});
}
