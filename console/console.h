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
