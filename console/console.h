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

// Free time kept before a deadline, for the wake and the next frame.
inline constexpr Nanos kSliceMargin = std::chrono::milliseconds(1);

// Whether a slice may start at `now` and still end before `deadline`: room for twice the slice
// expected (`guess`) and the margin.
constexpr bool slice_fits(Nanos now, Nanos deadline, Nanos guess) {
  return now + 2 * guess + kSliceMargin <= deadline;
}

// Work in a wait (Console::delay(ms, work)): the lookup's search between its dots, an archive's
// steps inside a chirp's 10 ms tones. A slice starts only while slice_fits with the work's own
// guess of its next slice, so every deadline of the plain delay is kept. The guess is at least
// the slice just done, halves after each shorter one and at the start of every wait: a stall
// (the process preempted, a page-cache miss) is forgotten within a few slices or waits instead
// of refusing every later slice. It belongs to the work, not to the console: each lookup's
// search starts with none, and an archive's slow commit slice never spoils a lookup's dots, nor
// a lookup's stall an archive's steps. The price: work whose slices really outlast the wait
// overruns a deadline every few waits, where a longest-so-far guess overran only the first.
// Before the first slice of a wait the frame is let out to the terminal (Backend).
class SliceEstimate {
 public:
  constexpr bool fits(Nanos now, Nanos deadline) const { return slice_fits(now, deadline, guess_); }
  constexpr void took(Nanos slice) { guess_ = slice > guess_ / 2 ? slice : guess_ / 2; }
  constexpr void new_wait() { guess_ /= 2; }
  constexpr Nanos guess() const { return guess_; }

 private:
  Nanos guess_{0};
};

// Work the register does while it waits, a bounded slice at a time (one block of a file, say),
// so a wait's deadline is kept however much work there is. Each piece of work carries its own
// slice estimate.
class SlicedWork {
 public:
  virtual bool done() const = 0;
  virtual void step() = 0;  // one slice
  SliceEstimate& estimate() { return estimate_; }

 protected:
  ~SlicedWork() = default;

 private:
  SliceEstimate estimate_;
};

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
  // (work.estimate()); the screen and the deadline are those of the plain delay. The frame is
  // handed to the host (Backend::let_frame_out) before the first slice runs.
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
};

// The short tone that refuses a key line input cannot take.
inline constexpr std::uint16_t kRefuseHz = 400;
inline constexpr std::uint16_t kRefuseMs = 40;

}  // namespace con
