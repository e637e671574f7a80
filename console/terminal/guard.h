// The register's signal and crash guard: one table of what each signal does to the register,
// held by one object for the program's whole run.
//
// - stop: the signals sent to end a program (SIGTERM, SIGHUP, SIGINT, SIGUSR1, the real-time
//   signals, ...): the register is asked to stop; the next wait, or the next block of a long
//   read, unwinds it, which restores the terminal and silences the speaker, and it ends with
//   status 128 + the signal's number.
// - crash: the signals of a fault (SIGSEGV, SIGABRT, SIGBUS, ...): the handler itself restores
//   the terminal's modes and silences the speaker, then the signal ends the register as it would
//   have (status 128 + n, a core dump where the system keeps them).
// - ignore: SIGXFSZ, so a write past a file-size limit fails like a full disk and is handled as
//   one instead of ending the register with a cut record (files::FileSizeSignalIgnored, held by
//   the guard).
// - resize: SIGWINCH, the terminal changed its size.
// - suspend: SIGTSTP pauses the register as it would have, with the terminal given back while
//   it is paused; on SIGCONT the modes come back and the screen is drawn whole again. Handled
//   here rather than by ncurses, which would otherwise swap its own handler in and out around
//   every refresh (it leaves a signal alone that is not at its default when it starts).
// Other signals whose default action does not end a program (SIGCHLD, SIGCONT, SIGTTIN, ...)
// keep it; SIGKILL and SIGSTOP cannot be caught.
#pragma once

#include <signal.h>
#include <termios.h>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "console/speaker.h"
#include "files/file_rules.h"

namespace con {

class SignalGuard {
 public:
  enum class Action { stop, crash, ignore, resize, suspend };
  struct Entry {
    int signal;
    Action action;
  };
  // Every signal the guard takes over, and what it does with it.
  static std::vector<Entry> table();

  // Installs the table. One guard at a time: a second throws std::logic_error.
  SignalGuard();
  // Puts back the actions the signals had before.
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // The terminal's modes to put back, and the text that resets its display (cursor shown,
  // attributes off), should the register crash while it holds the terminal.
  void watch_terminal(const termios& modes, std::string_view reset);
  void forget_terminal();

  // The speaker to silence should the register crash. Held by a Watch, which forgets it when it
  // goes, so the guard never calls a speaker that is gone.
  class SpeakerWatch {
   public:
    SpeakerWatch(SignalGuard& guard, Speaker& speaker);
    ~SpeakerWatch();
    SpeakerWatch(const SpeakerWatch&) = delete;
    SpeakerWatch& operator=(const SpeakerWatch&) = delete;
  };

  // Readable whenever a signal has come since drain(): the terminal waits on it beside its
  // input, so no signal is missed between a look at the flags and the wait.
  int wake_fd() const { return wake_[0]; }
  void drain();
  // True once after each change of the terminal's size.
  bool take_resize();
  // True once after each pause (SIGTSTP, then SIGCONT): the terminal must be drawn whole again.
  bool take_resumed();

 private:
  files::FileSizeSignalIgnored file_size_;
  int wake_[2] = {-1, -1};
  std::vector<std::pair<int, struct sigaction>> saved_;
};

}  // namespace con
