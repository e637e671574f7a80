// The console operations the screens are written against: the emulated screen, the keyboard,
// the speaker and the clock. The host is brought up to date whenever the register waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/screen.h"
#include "console/speaker.h"

namespace con {

// Work the register does while it waits, a bounded slice at a time (one block of a file, say),
// so a wait's deadline is kept however much work there is.
class SlicedWork {
 public:
  virtual bool done() const = 0;
  virtual void step() = 0;  // one slice

 protected:
  ~SlicedWork() = default;
};

// Free time kept before a deadline, for the wake and the next frame.
inline constexpr Nanos kSliceMargin = std::chrono::milliseconds(1);

// Whether a slice may start at `now` and still end before `deadline`: room for twice the
// longest slice seen so far and the margin.
constexpr bool slice_fits(Nanos now, Nanos deadline, Nanos longest) {
  return now + 2 * longest + kSliceMargin <= deadline;
}

class Console {
 public:
  Console(Backend& backend, Speaker& speaker);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void window(int left, int top, int right, int bottom) {
    screen_.window(left, top, right, bottom);
  }
  void clrscr() { screen_.clrscr(); }
  void gotoxy(int x, int y) { screen_.gotoxy(x, y); }
  void putch(int ch) { screen_.putch(static_cast<std::uint8_t>(ch)); }

  // Text output through standard output: ignores the window, scrolls the whole screen.
  void print(std::string_view text) { screen_.print(text); }

  int getch();  // the next key, not shown
  // Line input into a field of `field_size` characters: echoed, Backspace edits, Enter ends,
  // a Ctrl-Z ends the line too. Keys beyond the field are refused with a short tone.
  std::string gets(std::size_t field_size);

  void sound(std::uint16_t hz);  // ignored below 19 Hz
  void nosound();
  void delay(std::uint16_t ms);  // to an absolute deadline, so short waits do not drift
  // The same delay, with slices of `work` done in it while each still fits before the deadline
  // (slice_fits); the screen and the deadline are those of the plain delay.
  void delay(std::uint16_t ms, SlicedWork& work);

  // Bring the host up to date now (before the register ends without waiting again).
  void present();

  const Screen& screen() const { return screen_; }

 private:
  Nanos timeline();  // the time the next tone change belongs to
  int next_key();

  Backend& backend_;
  Speaker& speaker_;
  Screen screen_;
  // The deadline the last delay slept to; a run of delays and tones is laid end to end from it.
  // Reset by a key wait, which ends the run.
  Nanos deadline_{0};
  bool in_run_ = false;
  bool sounding_ = false;
  Nanos longest_slice_{0};  // of any sliced work so far
};

// The short tone that refuses a key line input cannot take.
inline constexpr std::uint16_t kRefuseHz = 400;
inline constexpr std::uint16_t kRefuseMs = 40;

}  // namespace con
