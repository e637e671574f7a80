// The register without its own cell diff: every cell handed to ncurses at every wait, ncurses'
// refresh alone deciding what reaches the terminal. Built from the full-repaint option (which
// hands every cell over) with its clearok(curscr) taken out at link time (--wrap=clearok): only
// the first call, the start-up's, goes through, so the first frame is still drawn whole.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "app/program.h"

extern "C" int __real_clearok(WINDOW* win, bool flag);

extern "C" int __wrap_clearok(WINDOW* win, bool flag) {
  static bool started = false;
  if (started) return OK;
  started = true;
  return __real_clearok(win, flag);
}

int main() {
  return qv::run_program({.full_repaint = true});
}
