// The console's screen rules written the plain way, one character at a time and every scroll
// moving every row: the model the register's own screen is compared with, cell for cell.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace qv::testing {

class PlainScreen {
 public:
  static constexpr int kCols = con::kCols, kRows = con::kRows;

  PlainScreen() { cells.fill(' '); }
  // Takes over a screen as it stands: its cells, window and cursor.
  explicit PlainScreen(const con::Screen& s)
      : win(s.current_window()), col(s.cursor_col()), row(s.cursor_row()) {
    std::copy(s.cells().begin(), s.cells().end(), cells.begin());
  }

  void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom)
      return;
    win = {left, top, right, bottom};
    col = left;
    row = top;
  }
  void clrscr() {
    blank(win);
    col = win.left;
    row = win.top;
  }
  void gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > win.right - win.left + 1 || y > win.bottom - win.top + 1) return;
    col = win.left + x - 1;
    row = win.top + y - 1;
  }
  void putch(std::uint8_t ch) {
    switch (ch) {
      case 7:
        return;
      case 8:
        if (col > win.left) --col;
        return;
      case 10:
        ++row;
        break;
      case 13:
        col = win.left;
        return;
      default:
        if (col >= 1 && col <= kCols && row >= 1 && row <= kRows) at(col, row) = ch;
        if (++col > win.right) {
          col = win.left;
          ++row;
        }
        break;
    }
    if (row > win.bottom) {
      scroll_up(win);
      row = win.bottom;
    }
  }
  void print(std::string_view text) {
    for (char c : text) put_text_char(static_cast<std::uint8_t>(c));
  }

  // True when the screen shows the same cells with the cursor in the same place.
  bool same_as(const con::Screen& s) const {
    return std::equal(cells.begin(), cells.end(), s.cells().begin()) && col == s.cursor_col() &&
           row == s.cursor_row();
  }

  std::array<std::uint8_t, kCols * kRows> cells;
  con::Rect win{1, 1, kCols, kRows};
  int col = 1, row = 1;

 private:
  std::uint8_t& at(int c, int r) { return cells[(r - 1) * kCols + (c - 1)]; }

  void put_text_char(std::uint8_t ch) {
    switch (ch) {
      case 7:
        return;
      case 8:
        if (col > 1) --col;
        return;
      case 9:
        do put_text_char(' ');
        while ((col - 1) % con::kTabWidth != 0);
        return;
      case 10:
        col = 1;
        ++row;
        break;
      case 13:
        col = 1;
        return;
      default:
        at(std::clamp(col, 1, kCols), std::clamp(row, 1, kRows)) = ch;
        if (++col > kCols) {
          col = 1;
          ++row;
        }
        break;
    }
    if (row > kRows) {
      scroll_up({1, 1, kCols, kRows});
      row = kRows;
    }
  }
  void scroll_up(const con::Rect& a) {
    for (int r = a.top; r < a.bottom; ++r)
      for (int c = a.left; c <= a.right; ++c) at(c, r) = at(c, r + 1);
    for (int c = a.left; c <= a.right; ++c) at(c, a.bottom) = ' ';
  }
  void blank(const con::Rect& a) {
    for (int r = a.top; r <= a.bottom; ++r)
      for (int c = a.left; c <= a.right; ++c) at(c, r) = ' ';
  }
};

}  // namespace qv::testing
