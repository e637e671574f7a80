// The emulated screen's rules: windows, the shared cursor, putch, text output, scrolling, tabs.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <random>

#include "console/cp437.h"
#include "tests/support/plain_screen.h"

namespace con {
namespace {

TEST(Screen, RefusesEmptyOrOffScreenWindows) {
  struct Case {
    const char* name;
    Rect rect;
  } cases[] = {
      {"left of the screen", {0, 1, 80, 25}},  {"empty: right before left", {5, 1, 4, 25}},
      {"below the screen", {1, 1, 80, 26}},    {"empty: bottom above top", {1, 10, 80, 9}},
      {"right of the screen", {1, 1, 81, 25}},
  };
  for (const auto& c : cases) {
    Screen s;
    s.window(10, 5, 20, 8);
    s.gotoxy(3, 2);
    s.window(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    EXPECT_EQ(s.current_window(), (Rect{10, 5, 20, 8})) << c.name;
    EXPECT_EQ(s.cursor_col(), 12) << c.name;
    EXPECT_EQ(s.cursor_row(), 6) << c.name;
  }
}

TEST(Screen, GotoxyCountsInsideTheWindowAndIgnoresPositionsOutside) {
  Screen s;
  s.window(4, 5, 77, 18);
  s.gotoxy(2, 3);
  EXPECT_EQ(s.cursor_col(), 5);
  EXPECT_EQ(s.cursor_row(), 7);
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {75, 1}, {1, 15}}) {
    s.gotoxy(x, y);
    EXPECT_EQ(s.cursor_col(), 5) << x << "," << y;
    EXPECT_EQ(s.cursor_row(), 7) << x << "," << y;
  }
}

TEST(Screen, ClrscrBlanksOnlyTheWindow) {
  Screen s;
  s.print(std::string(80 * 3, 'x'));
  s.window(2, 2, 3, 2);
  s.clrscr();
  EXPECT_EQ(s.row_text(2), "x  " + std::string(77, 'x'));
  EXPECT_EQ(s.row_text(1), std::string(80, 'x'));
  EXPECT_EQ(s.cursor_col(), 2);
  EXPECT_EQ(s.cursor_row(), 2);
}

TEST(Screen, PutchWrapsInsideTheWindowAndScrollsItAtOnce) {
  Screen s;
  s.print("outside");
  s.window(3, 2, 5, 3);
  for (char c : std::string("abcdef")) s.putch(c);
  // The bottom-right cell was written last: the window has already scrolled up one row.
  EXPECT_EQ(s.row_text(2).substr(0, 6), "  def ");
  EXPECT_EQ(s.row_text(3).substr(0, 6), "      ");
  EXPECT_EQ(s.cursor_col(), 3);
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.row_text(1).substr(0, 7), "outside");
}

TEST(Screen, PutchControlCodes) {
  Screen s;
  s.window(10, 5, 20, 7);
  s.putch('a');
  s.putch(8);
  s.putch(8);  // not past the window's left edge
  EXPECT_EQ(s.cursor_col(), 10);
  s.putch(7);  // the bell writes nothing
  s.putch(10);
  EXPECT_EQ(s.cursor_row(), 6);
  EXPECT_EQ(s.cursor_col(), 10);
  s.putch('b');
  s.putch(13);
  EXPECT_EQ(s.cursor_col(), 10);
  EXPECT_EQ(s.at(10, 5), 'a');
  EXPECT_EQ(s.at(10, 6), 'b');
  s.putch(27);  // any other code is written as its glyph
  EXPECT_EQ(s.at(10, 6), 27);
  EXPECT_EQ(cp437_to_unicode(27), U'←');
}

TEST(Screen, TextOutputIgnoresTheWindowWrapsAtTheScreenEdgeAndScrollsTheWholeScreen) {
  Screen s;
  s.window(4, 5, 10, 6);
  s.print("ab\ncd");  // from the window's top-left; the line feed goes to column 1
  EXPECT_EQ(s.row_text(5).substr(0, 6), "   ab ");
  EXPECT_EQ(s.row_text(6).substr(0, 3), "cd ");

  Screen t;
  t.print("top\n");
  t.gotoxy(1, 25);
  t.print(std::string(79, '-'));
  EXPECT_EQ(t.cursor_col(), 80);
  t.print("!");  // the last cell: wraps and scrolls the whole screen at once
  EXPECT_EQ(t.row_text(24), std::string(79, '-') + "!");
  EXPECT_EQ(t.row_text(25), std::string(80, ' '));
  EXPECT_EQ(t.row_text(1), std::string(80, ' '));  // "top" scrolled off
  EXPECT_EQ(t.cursor_col(), 1);
  EXPECT_EQ(t.cursor_row(), 25);
  t.print("x\n");
  EXPECT_EQ(t.row_text(24).substr(0, 2), "x ");
}

TEST(Screen, TabStopsEveryEightColumns) {
  Screen s;
  s.print("\t\tExiting");
  EXPECT_EQ(s.row_text(1).substr(16, 7), "Exiting");
  s.print("\n1234567\tx\t");
  EXPECT_EQ(s.at(9, 2), 'x');
  EXPECT_EQ(s.cursor_col(), 17);
  s.gotoxy(78, 3);
  s.print("\ty");  // a tab from the last stop runs on to the next row
  EXPECT_EQ(s.at(1, 4), 'y');
}

// Random runs of every operation, text output heavy (long runs of plain characters, control
// codes, lines that scroll the whole screen many times over), on the screen and on the plain
// model of the same rules: after each operation, the same cells and the same cursor. A copy
// taken halfway goes on like the original.
TEST(Screen, EveryOperationMatchesThePlainModel) {
  std::mt19937 rng(20261220);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto text = [&] {
    std::string t;
    const int pieces = pick(1, 12);
    for (int i = 0; i < pieces; ++i) {
      switch (pick(0, 5)) {
        case 0:  // plain characters, up to two screen rows
          t.append(static_cast<std::size_t>(pick(0, 170)), static_cast<char>(pick(32, 126)));
          break;
        case 1:  // control codes text output acts on
          t += "\a\b\t\n\r"[pick(0, 4)];
          break;
        case 2:  // lines, enough to scroll the screen more than once around its store
          for (int n = pick(1, 60); n > 0; --n) t += std::to_string(n) + "\n";
          break;
        default:  // any byte
          for (int n = pick(1, 40); n > 0; --n) t += static_cast<char>(pick(0, 255));
          break;
      }
    }
    return t;
  };
  for (int round = 0; round < 200; ++round) {
    Screen s;
    qv::testing::PlainScreen plain;
    for (int op = 0; op < 60; ++op) {
      std::string what;
      switch (pick(0, 9)) {
        case 0: {
          const bool whole = pick(0, 2) == 0;
          int l = whole ? 1 : pick(0, 81), t = whole ? 1 : pick(0, 26);
          int r = whole ? kCols : pick(l, 81), b = whole ? kRows : pick(t, 26);
          s.window(l, t, r, b);
          plain.window(l, t, r, b);
          what = "window";
          break;
        }
        case 1:
          s.clrscr();
          plain.clrscr();
          what = "clrscr";
          break;
        case 2: {
          int x = pick(0, 81), y = pick(0, 26);
          s.gotoxy(x, y);
          plain.gotoxy(x, y);
          what = "gotoxy";
          break;
        }
        case 3:
          for (int n = pick(1, 200); n > 0; --n) {
            auto ch = static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : pick(7, 13));
            s.putch(ch);
            plain.putch(ch);
          }
          what = "putch";
          break;
        default: {
          const std::string t = text();
          s.print(t);
          plain.print(t);
          what = "print";
          break;
        }
      }
      ASSERT_TRUE(plain.same_as(s)) << "round " << round << ", operation " << op << ": " << what;
      if (op == 30) {
        const Screen copy = s;
        s = copy;
      }
    }
  }
}

TEST(Cp437, EveryByteHasAGlyphThatMapsBack) {
  for (int b = 1; b < 255; ++b) {
    const auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b)));
    if (b < 0x20) continue;  // keys: control codes stay control codes
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(unicode_to_cp437(U'é'), 130);
  EXPECT_EQ(unicode_to_cp437(U'€'), std::nullopt);
}

}  // namespace
}  // namespace con
