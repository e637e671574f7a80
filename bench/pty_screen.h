// A small xterm-like terminal for the cashier's clock: it takes the bytes the register writes to
// its pseudo-terminal and keeps the 80x25 cells and the cursor they leave, so a measurement can
// ask "when did row 8 first read Searching...................." instead of hunting for bytes.
// Only what ncurses sends for TERM=xterm-256color is understood; the rest is passed over.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

class PtyScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  PtyScreen() { reset(); }

  // Feeds output as it came; sequences split across writes carry over to the next call.
  void feed(std::string_view bytes);

  // Row 1..25 as UTF-8, trailing blanks kept (80 cells).
  std::string row(int row) const;
  // Whether row `row` holds `text` (UTF-8) starting at column `col` (1-based), or anywhere
  // when col is 0.
  bool shows(int row, std::string_view text, int col = 0) const;
  int cursor_row() const { return r_ + 1; }
  int cursor_col() const { return c_ + 1; }
  // The whole screen, one row a line, for a failure report.
  std::string dump() const;

 private:
  enum class State { ground, esc, esc_skip, csi, osc, osc_esc };

  void reset();
  void put(char32_t ch);
  void line_feed();
  void reverse_index();
  void scroll_up(int top, int bottom, int n);
  void scroll_down(int top, int bottom, int n);
  void erase(int row, int from, int to);  // columns from..to inclusive, 0-based
  void csi(char final);
  int param(std::size_t i, int fallback) const;

  std::array<std::array<char32_t, kCols>, kRows> cells_{};
  int r_ = 0, c_ = 0;
  bool wrap_pending_ = false;
  bool autowrap_ = true;
  int top_ = 0, bottom_ = kRows - 1;
  int saved_r_ = 0, saved_c_ = 0;
  char32_t last_ = U' ';
  bool line_drawing_ = false;  // ESC ( 0 is in force
  char charset_slot_ = 0;      // the designator byte after ESC ( being read

  State state_ = State::ground;
  std::string params_;
  char private_ = 0;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace bench
