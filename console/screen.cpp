// The emulated screen's rules. putch is bound to the current window: it wraps to the window's
// next row and scrolls the window. Text output ignores the window: it wraps at the screen's right
// edge and scrolls the whole screen. Both move the same cursor, and both move it at once, so
// writing the last cell of a row (or of the screen) moves on before the next character comes.
#include "console/screen.h"

#include <algorithm>

#include "console/cp437.h"

namespace con {
namespace {
constexpr Rect kWholeScreen{1, 1, kCols, kRows};
constexpr std::uint8_t kBlank = ' ';
}  // namespace

Screen::Screen() {
  cells_.fill(kBlank);
}

void Screen::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom)
    return;
  win_ = {left, top, right, bottom};
  col_ = left;
  row_ = top;
}

void Screen::clrscr() {
  blank(win_);
  col_ = win_.left;
  row_ = win_.top;
}

void Screen::gotoxy(int x, int y) {
  if (x < 1 || y < 1 || x > win_.right - win_.left + 1 || y > win_.bottom - win_.top + 1) return;
  col_ = win_.left + x - 1;
  row_ = win_.top + y - 1;
}

void Screen::putch(std::uint8_t ch) {
  switch (ch) {
    case 7:  // bell: nothing is written
      return;
    case 8:
      if (col_ > win_.left) --col_;
      return;
    case 10:
      ++row_;
      break;
    case 13:
      col_ = win_.left;
      return;
    default:
      if (col_ >= 1 && col_ <= kCols && row_ >= 1 && row_ <= kRows) cells_[index(col_, row_)] = ch;
      if (++col_ > win_.right) {
        col_ = win_.left;
        ++row_;
      }
      break;
  }
  if (row_ > win_.bottom) {
    scroll_up(win_);
    row_ = win_.bottom;
  }
}

void Screen::print(std::string_view text) {
  for (char c : text) put_text_char(static_cast<std::uint8_t>(c));
}

void Screen::put_text_char(std::uint8_t ch) {
  switch (ch) {
    case 7:
      return;
    case 8:
      if (col_ > 1) --col_;
      return;
    case 9:  // blanks up to the next tab stop (columns 9, 17, 25, ...)
      do put_text_char(kBlank);
      while ((col_ - 1) % kTabWidth != 0);
      return;
    case 10:  // sent as carriage return and line feed
      col_ = 1;
      ++row_;
      break;
    case 13:
      col_ = 1;
      return;
    default:
      cells_[index(std::clamp(col_, 1, kCols), std::clamp(row_, 1, kRows))] = ch;
      if (++col_ > kCols) {
        col_ = 1;
        ++row_;
      }
      break;
  }
  if (row_ > kRows) {
    scroll_up(kWholeScreen);
    row_ = kRows;
  }
}

void Screen::scroll_up(const Rect& area) {
  const int width = area.right - area.left + 1;
  for (int row = area.top; row < area.bottom; ++row)
    std::copy_n(&cells_[index(area.left, row + 1)], width, &cells_[index(area.left, row)]);
  std::fill_n(&cells_[index(area.left, area.bottom)], width, kBlank);
}

void Screen::blank(const Rect& area) {
  for (int row = area.top; row <= area.bottom; ++row)
    std::fill_n(&cells_[index(area.left, row)], area.right - area.left + 1, kBlank);
}

std::string Screen::row_text(int row) const {
  std::string out;
  out.reserve(kCols * 3);
  for (int col = 1; col <= kCols; ++col) append_utf8(out, cp437_to_unicode(at(col, row)));
  return out;
}

}  // namespace con
