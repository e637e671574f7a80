// The emulated 80x25 DOS text screen: code page 437 cells, the current window and the one cursor
// shared by every operation, with the console's rules for windows, putch and text output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace con {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;
inline constexpr int kTabWidth = 8;

struct Rect {
  int left, top, right, bottom;  // 1-based screen columns and rows, inclusive
  bool operator==(const Rect&) const = default;
};

class Screen {
 public:
  Screen();

  // The console operations. Coordinates are 1-based; gotoxy counts inside the current window.
  void window(int left, int top, int right, int bottom);  // refused when empty or off-screen
  void clrscr();                                          // blanks the current window only
  void gotoxy(int x, int y);                              // refused outside the window
  void putch(std::uint8_t ch);                            // window-bound, wraps and scrolls it
  void print(std::string_view text);                      // text output: ignores the window

  // True when (x, y) lies inside the current window, where gotoxy takes it.
  bool in_window(int x, int y) const {
    return x >= 1 && y >= 1 && x <= win_.right - win_.left + 1 && y <= win_.bottom - win_.top + 1;
  }
  // True when the cursor stands at the start of a blank bottom row, as text output's line feed
  // leaves it once the screen scrolls.
  bool at_blank_bottom_row() const;

  // The cursor, in screen columns and rows.
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  const Rect& current_window() const { return win_; }

  std::uint8_t at(int col, int row) const { return cells()[index(col, row)]; }
  // The 25 rows, one after the other.
  std::span<const std::uint8_t, kCols * kRows> cells() const {
    return std::span<const std::uint8_t, kCols * kRows>(store_.data() + top_ * kCols,
                                                        kCols * kRows);
  }
  // A row as UTF-8 text, each cell its code page 437 glyph (NUL shows as a blank).
  std::string row_text(int row) const;

 private:
  static int index(int col, int row) { return (row - 1) * kCols + (col - 1); }
  std::uint8_t* cells() { return store_.data() + top_ * kCols; }
  void scroll_up(const Rect& area);
  void scroll_whole_screen();
  void blank(const Rect& area);
  void put_text_char(std::uint8_t ch);

  // Text output scrolls the whole screen once per line when a long list runs past the bottom.
  // The screen is a window of 25 rows sliding down a store of twice as many, so such a scroll
  // moves no cells: only once every 25 scrolls are the 25 rows moved back to the store's top.
  static constexpr int kStoreRows = 2 * kRows;
  std::array<std::uint8_t, kCols * kStoreRows> store_;
  int top_ = 0;  // the store row holding screen row 1
  Rect win_{1, 1, kCols, kRows};
  int col_ = 1;
  int row_ = 1;
};

}  // namespace con
