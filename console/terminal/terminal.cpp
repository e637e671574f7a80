// The ncurses host. Only this folder includes curses.h.
#include "console/terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "console/clock.h"
#include "console/cp437.h"
#include "console/terminal/glyphs.h"

namespace con {
namespace {

SCREEN* g_screen = nullptr;

// How long the rest of a key's bytes may take to come (a lone Esc waits this long).
constexpr Nanos kKeyWait = std::chrono::milliseconds(25);

void write_cap(const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  (void)!write(STDOUT_FILENO, cap, std::strlen(cap));
}

void append_cap(std::string& out, const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  out += cap;
}

// The terminal's line-drawing character for a line-drawing glyph.
const cchar_t* acs_for(LineGlyph glyph) {
  switch (glyph) {
    case LineGlyph::none:
      return nullptr;
    case LineGlyph::upper_left:
      return WACS_ULCORNER;
    case LineGlyph::upper_right:
      return WACS_URCORNER;
    case LineGlyph::lower_left:
      return WACS_LLCORNER;
    case LineGlyph::lower_right:
      return WACS_LRCORNER;
    case LineGlyph::horizontal:
      return WACS_HLINE;
    case LineGlyph::vertical:
      return WACS_VLINE;
    case LineGlyph::tee_right:
      return WACS_RTEE;
    case LineGlyph::tee_left:
      return WACS_LTEE;
    case LineGlyph::tee_down:
      return WACS_TTEE;
    case LineGlyph::tee_up:
      return WACS_BTEE;
    case LineGlyph::cross:
      return WACS_PLUS;
    case LineGlyph::checkerboard:
      return WACS_CKBOARD;
    case LineGlyph::block:
      return WACS_BLOCK;
    case LineGlyph::degree:
      return WACS_DEGREE;
    case LineGlyph::plus_minus:
      return WACS_PLMINUS;
    case LineGlyph::bullet:
      return WACS_BULLET;
  }
  return nullptr;
}

}  // namespace

Terminal::Terminal(SignalGuard& guard, TerminalOptions options) : guard_(guard), options_(options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw TerminalError("standard input and output must be a terminal");
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  reader_ = KeyReader(utf8_);

  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    throw TerminalError(
        "the terminal type (TERM) is unknown; set TERM to your terminal, e.g. xterm");
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    std::string reset;  // keypad off, cursor shown, attributes off, to the next line
    append_cap(reset, "rmkx");
    append_cap(reset, "cnorm");
    append_cap(reset, "sgr0");
    reset += "\r\n";
    guard_.watch_terminal(modes, reset);
  }
  const char* cup = tigetstr("cup");
  const bool can_position = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!can_position) {
    guard_.forget_terminal();
    throw TerminalError("the terminal cannot position its cursor (TERM=dumb?)");
  }

  // The guard's handlers are in place before ncurses starts, so it leaves the signals to them.
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    guard_.forget_terminal();
    throw TerminalError("the terminal cannot be driven by ncurses");
  }

  // ncurses looks for typed-ahead keys with a poll of its own at every refresh; the register
  // reads its keys itself, only when its own ppoll finds some.
  typeahead(-1);
  raw();  // no signals, no flow control from the keyboard: Ctrl-C, Ctrl-\, Ctrl-Z are keys
  noecho();
  nonl();
  // Keys are read from the terminal's bytes by the register's own reader (keys.h).
  keypad(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(1);

  // Stay on the terminal's normal screen, so whatever the register shows last stays readable
  // after it ends and the shell goes on below it: let ncurses send its start-up sequence, leave
  // the alternate screen it asked for at once, and have the first frame drawn in full.
  refresh();
  // Once curses mode has been left and entered again, ncurses sends each frame in one write
  // instead of one after every cursor movement.
  endwin();
  refresh();
  write_cap("rmcup");
  clearok(curscr, TRUE);

  // Many terminal windows open one row short: ask those that can to grow to 80x25 (xterm's
  // window operation; terminals that do not know it ignore it). A resize follows if it worked.
  if (too_small()) {
    static const char kGrow[] = "\033[8;25;80t";
    (void)!write(STDOUT_FILENO, kGrow, sizeof kGrow - 1);
  }
}

Terminal::~Terminal() {
  const bool last_row_used = have_shown_ && [&] {
    for (int col = 1; col <= kCols; ++col)
      if (last_.at(col, kRows) != ' ' && last_.at(col, kRows) != 0) return true;
    return false;
  }();
  endwin();
  // Leaving the alternate screen (which the register never uses) may have moved the cursor:
  // put it under the register's last screen for the shell.
  const char* cup = tigetstr("cup");
  if (cup != nullptr && cup != reinterpret_cast<char*>(-1)) {
    const char* to_last_row = tiparm(cup, std::min(LINES, kRows) - 1, 0);
    if (to_last_row != nullptr) (void)!write(STDOUT_FILENO, to_last_row, std::strlen(to_last_row));
  }
  if (last_row_used) (void)!write(STDOUT_FILENO, "\r\n", 2);
  delscreen(g_screen);
  g_screen = nullptr;
  guard_.forget_terminal();
}

Nanos Terminal::now() {
  return clock_now();
}

void Terminal::present(const Screen& screen) {
  check_signals();
  draw(screen);
}

bool Terminal::too_small() const {
  return LINES < kRows || COLS < kCols;
}

// In place of the register's screen while the terminal is too small for it.
void Terminal::draw_notice() {
  erase();
  char line[3][160];
  std::snprintf(line[0], sizeof line[0], "%s needs a terminal of at least %d columns and %d rows.",
                options_.program_name.c_str(), kCols, kRows);
  std::snprintf(line[1], sizeof line[1], "This one has %d columns and %d rows.", COLS, LINES);
  std::snprintf(line[2], sizeof line[2],
                "Make the window larger (or the font smaller); the register comes back by itself.");
  int row = 0;
  for (const char* text : line) {
    // Wrapped at blanks to the width there is.
    const char* p = text;
    while (*p != '\0' && row < LINES) {
      int n = static_cast<int>(std::strlen(p));
      if (n > COLS) {
        n = COLS;
        while (n > 0 && p[n] != ' ') --n;
        if (n == 0) n = COLS;
      }
      mvaddnstr(row++, 0, p, n);
      p += n;
      while (*p == ' ') ++p;
    }
  }
  have_shown_ = false;  // the register's screen is drawn whole when it comes back
  refresh();
}

void Terminal::draw(const Screen& screen) {
  last_ = screen;
  if (too_small()) {
    draw_notice();
    return;
  }
  if (options_.full_repaint) {
    have_shown_ = false;
    clearok(curscr, TRUE);
  }
  const auto& cells = screen.cells();
  const int rows = std::min(LINES, kRows);
  const int cols = std::min(COLS, kCols);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const std::size_t i = static_cast<std::size_t>(row * kCols + col);
      if (have_shown_ && shown_[i] == cells[i]) continue;
      shown_[i] = cells[i];
      const std::uint8_t byte = cells[i];
      const cchar_t* acs = utf8_ ? nullptr : acs_for(line_glyph(byte));
      if (acs != nullptr) {
        mvadd_wch(row, col, acs);
        continue;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(utf8_ ? cp437_to_unicode(byte) : plain_glyph(byte)),
                          0};
      if (glyph[0] == 0xA0) glyph[0] = L' ';
      cchar_t cc;
      setcchar(&cc, glyph, A_NORMAL, 0, nullptr);
      mvadd_wch(row, col, &cc);
    }
  }
  have_shown_ = true;
  if (screen.cursor_row() <= rows && screen.cursor_col() <= cols)
    move(screen.cursor_row() - 1, screen.cursor_col() - 1);
  refresh();
}

void Terminal::resize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clear();
  have_shown_ = false;
  draw(last_);
}

void Terminal::check_signals() {
  stop_if_requested();
  if (guard_.take_resize()) resize();
  if (guard_.take_resumed()) {
    // Back from a pause: whatever the terminal shows now is not the register's.
    clearok(curscr, TRUE);
    have_shown_ = false;
    draw(last_);
  }
}

// Takes in the bytes the keyboard has sent; called once ppoll has found some, so one read.
void Terminal::take_keys() {
  char buf[4096];
  const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) throw StopRequest{128 + SIGHUP};  // the terminal went away
  events_.clear();
  const Nanos now = clock_now();
  reader_.feed(std::string_view(buf, static_cast<std::size_t>(got)), events_, now);
  if (reader_.undecided()) undecided_until_ = now + kKeyWait;
  for (const KeyEvent& e : events_) keys_.push_back(e.key);
}

// A key whose missing bytes are overdue is taken as it stands (a lone Esc), and a sequence or
// string that never ended is given up.
void Terminal::settle_keys(Nanos now) {
  events_.clear();
  if (reader_.undecided() && now >= undecided_until_) reader_.idle(events_);
  reader_.expire(now, events_);
  for (const KeyEvent& e : events_) keys_.push_back(e.key);
}

// One ppoll a round: the keyboard is read only when it has sent something, so a delay costs
// the ppoll alone.
void Terminal::wait(Nanos deadline) {
  for (;;) {
    check_signals();
    const Nanos now = clock_now();
    settle_keys(now);
    if (deadline.count() >= 0) {
      if (deadline <= now) return;
    } else if (!keys_.empty() && !too_small()) {
      return;  // while the terminal is too small to show the screen, keys wait for it
    }
    // Until the deadline, or until a key's missing bytes are overdue.
    Nanos until = deadline;
    if (reader_.undecided() && (until.count() < 0 || undecided_until_ < until))
      until = undecided_until_;
    if (const Nanos give_up = reader_.give_up_at();
        give_up.count() >= 0 && (until.count() < 0 || give_up < until))
      until = give_up;
    const Nanos left = std::max(until - now, Nanos(0));
    timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                static_cast<long>(left.count() % 1'000'000'000)};
    pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {guard_.wake_fd(), POLLIN, 0}};
    const int rc = ppoll(pfd, 2, until.count() >= 0 ? &ts : nullptr, nullptr);
    if (rc <= 0) continue;
    if (pfd[0].revents & POLLIN) {
      take_keys();
    } else if (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw StopRequest{128 + SIGHUP};  // the terminal went away
    }
    if (pfd[1].revents) guard_.drain();
  }
}

int Terminal::read_key() {
  wait(Nanos(-1));
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void Terminal::sleep_until(Nanos deadline) {
  wait(deadline);
}

}  // namespace con
