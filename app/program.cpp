// The register as a program: the folder lock, the terminal, the speaker, the console, then the
// screens.
#include "app/program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/screens.h"
#include "app/settings.h"
#include "console/speaker/speakers.h"
#include "console/terminal/terminal.h"

namespace {

// Two registers in one folder would delete and mix each other's sale journal: the folder itself
// is locked for the register's whole run. The lock goes with the process, however it ends.
bool lock_folder() {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing to lock with; the register's own errors will tell
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
  close(fd);
  return false;
}

}  // namespace

namespace qv {

int run_program(const con::TerminalOptions& options, char passcode) {
  if (!lock_folder()) {
    std::fprintf(stderr,
                 "quintavo: another register is running in this folder; it keeps its sale "
                 "journal (TEMP.DAT) to itself\n");
    return status::folder_in_use;
  }
  try {
    con::Terminal terminal(options);
    std::unique_ptr<con::Speaker> speaker = con::open_speaker();
    con::guard_crashes(speaker.get());
    con::Console console(terminal, *speaker);
    Register r{console};
    r.passcode = passcode;
    try {
      return run(r);
    } catch (const con::StopRequest& stop) {
      return stop.status;
    }
  } catch (const con::TerminalError& e) {
    std::fprintf(stderr, "quintavo: %s (the register needs an 80x25 terminal)\n", e.what());
    return status::no_terminal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quintavo: cannot start: %s\n", e.what());
    return status::cannot_start;
  }
}

}  // namespace qv
