// The real host: the emulated screen mirrored on a terminal with ncurses, keys read raw, the
// clock sleeping to absolute deadlines. While waiting it keeps reading keys, so keys typed during
// a delay or a tone are kept in order; SIGTERM, SIGHUP, SIGINT and SIGQUIT end a wait with a
// StopRequest.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "console/backend.h"

namespace con {

struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TerminalOptions {
  // Draw every cell at every wait instead of only the changed ones (for measuring the saving).
  bool full_repaint = false;
};

class Terminal final : public Backend {
 public:
  // Takes over the terminal on standard input and output; throws TerminalError when they are not
  // a terminal ncurses can drive, leaving the terminal as it was.
  explicit Terminal(TerminalOptions options = {});
  ~Terminal() override;  // gives the terminal back; the last screen stays on it
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const Screen& screen) override;
  int read_key() override;
  Nanos now() override;
  void sleep_until(Nanos deadline) override;

  // Whether the register should stop, and with which status; set by the stop signals.
  static void install_signal_handlers();

 private:
  // Waits for input or a signal until `deadline` (forever when negative); then takes in what came.
  void wait(Nanos deadline);
  void take_keys();
  void check_signals();
  void resize();
  void draw(const Screen& screen);
  void draw_notice();
  bool too_small() const;

  std::deque<int> keys_;
  std::array<std::uint8_t, kCols * kRows> shown_{};
  bool have_shown_ = false;  // false: every cell is drawn again at the next present
  bool utf8_ = true;
  TerminalOptions options_;
  Screen last_;
};

// On a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL; an uncaught exception ends in SIGABRT)
// the terminal's modes are restored and `speaker` silenced before the register dies.
void guard_crashes(Speaker* speaker);

}  // namespace con
