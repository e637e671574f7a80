// The framed box every screen is built of. The frame is drawn inside the rectangle's own window,
// one column in from its left edge, and the right-hand characters stand in the window's last
// column: writing them moves the cursor on to the next row at once, which is why the bottom edge
// sits one row above the rectangle's bottom, where the move cannot scroll the window.
#include "console/border.h"

namespace con {
namespace {
constexpr int kTopLeft = 201;      // ╔
constexpr int kTopRight = 187;     // ╗
constexpr int kBottomLeft = 200;   // ╚
constexpr int kBottomRight = 188;  // ╝
constexpr int kHorizontal = 205;   // ═
constexpr int kVertical = 186;     // ║
}  // namespace

void border(Console& con, std::int16_t ulx, std::int16_t uly, std::int16_t lrx, std::int16_t lry) {
  const int w = lrx - ulx;
  const int h = lry - uly;

  con.window(ulx, uly, lrx, lry);
  con.clrscr();

  con.gotoxy(2, 1);
  con.putch(kTopLeft);
  for (int i = 0; i < w - 2; ++i) con.putch(kHorizontal);
  con.putch(kTopRight);

  con.gotoxy(2, h);
  con.putch(kBottomLeft);
  for (int i = 0; i < w - 2; ++i) con.putch(kHorizontal);
  con.putch(kBottomRight);

  for (int row = 2; row <= h - 1; ++row) {
    con.gotoxy(2, row);
    con.putch(kVertical);
  }
  for (int row = 2; row <= h - 1; ++row) {
    con.gotoxy(w + 1, row);
    con.putch(kVertical);
  }

  con.window(ulx + 3, uly + 1, lrx - 2, lry - 2);
  con.clrscr();
}

}  // namespace con
