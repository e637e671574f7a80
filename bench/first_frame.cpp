// The reference for the register's start-up: a minimal ncurses program that draws the register's
// first frame (the title box and the power-up box, from tests/screens/power_up.txt) and waits for
// a key, the way the ncurses manual starts a program: setlocale, initscr, raw, noecho.
#include <curses.h>
#include <locale.h>
#include <string.h>

#include "first_frame_text.h"  // kFirstFrame: the frame's rows in UTF-8, each ended by '\n'

int main() {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  int row = 0;
  for (const char* p = kFirstFrame; *p != '\0'; ++row) {
    const char* end = strchr(p, '\n');
    mvaddnstr(row, 0, p, static_cast<int>(end - p));
    p = end + 1;
  }
  move(10, 52);
  refresh();
  getch();
  endwin();
  return 0;
}
