// The real host: the emulated screen mirrored on a terminal with ncurses, keys read raw, the
// clock sleeping to absolute deadlines. While waiting it keeps reading keys, so keys typed during
// a delay or a tone are kept in order; a stop signal (see guard.h) ends a wait with a
// StopRequest.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/terminal/guard.h"
#include "console/terminal/keys.h"

namespace con {

struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TerminalOptions {
  // Draw every cell at every wait instead of only the changed ones (for measuring the saving).
  bool full_repaint = false;
  // Who the notice for a terminal too small says needs a larger one.
  std::string program_name = "This program";
};

class Terminal final : public Backend {
 public:
  // Takes over the terminal on standard input and output; throws TerminalError when they are not
  // a terminal ncurses can drive, leaving the terminal as it was. `guard` learns how to give the
  // terminal back should the register crash, and wakes the terminal's waits on a signal.
  explicit Terminal(SignalGuard& guard, TerminalOptions options = {});
  ~Terminal() override;  // gives the terminal back; the last screen stays on it
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const Screen& screen) override;
  int read_key() override;
  Nanos now() override;
  void sleep_until(Nanos deadline) override;
  void let_frame_out() override;

 private:
  // Waits for input or a signal until `deadline` (forever when negative); then takes in what came.
  void wait(Nanos deadline);
  void take_keys();
  void settle_keys(Nanos now);
  void check_signals();
  void resize();
  void draw(const Screen& screen);
  void draw_notice();
  bool too_small() const;

  SignalGuard& guard_;
  KeyReader reader_;
  Nanos undecided_until_{0};  // how long an undecided key waits for the rest of its bytes
  std::vector<KeyEvent> events_;
  std::deque<int> keys_;
  std::array<std::uint8_t, kCols * kRows> shown_{};
  bool have_shown_ = false;  // false: every cell is drawn again at the next present
  bool utf8_ = true;
  TerminalOptions options_;
  Screen last_;
};

}  // namespace con
