// The register's entry point: the terminal, the speaker, the console, then the screens.
#include <cstdio>
#include <exception>

#include "app/screens.h"
#include "app/settings.h"
#include "console/speaker/speakers.h"
#include "console/terminal/terminal.h"

int main() {
  try {
    con::Terminal terminal;
    std::unique_ptr<con::Speaker> speaker = con::open_speaker();
    con::guard_crashes(speaker.get());
    con::Console console(terminal, *speaker);
    qv::Register r{console};
    r.passcode = qv::kExitPasscode;
    try {
      return qv::run(r);
    } catch (const con::StopRequest& stop) {
      return stop.status;
    }
  } catch (const con::TerminalError& e) {
    std::fprintf(stderr, "quintavo: %s (the register needs an 80x25 terminal)\n", e.what());
    return qv::status::no_terminal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quintavo: cannot start: %s\n", e.what());
    return qv::status::cannot_start;
  }
}
