// The ncurses host. Only this folder includes curses.h.
#include "console/terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "console/clock.h"
#include "console/cp437.h"

namespace con {
namespace {

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_resized = 0;
Speaker* g_crash_speaker = nullptr;
SCREEN* g_screen = nullptr;
termios g_saved_modes;
bool g_have_saved_modes = false;
char g_reset_text[128];  // keypad off, cursor shown, attributes off, to the next line
std::size_t g_reset_length = 0;

void on_crash(int sig) {
  if (g_crash_speaker != nullptr) g_crash_speaker->silence_now();
  if (g_have_saved_modes) {
    (void)!write(STDOUT_FILENO, g_reset_text, g_reset_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void write_cap(const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  (void)!write(STDOUT_FILENO, cap, std::strlen(cap));
}

void append_cap(const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(cap);
  if (g_reset_length + n + 2 >= sizeof g_reset_text) return;
  std::memcpy(g_reset_text + g_reset_length, cap, n);
  g_reset_length += n;
}

void on_stop_signal(int sig) {
  g_stop_signal = sig;
}
void on_resize(int) {
  g_resized = 1;
}

// The signals a wait notices; blocked at all other times, so none slips in between a check and
// the wait that follows it.
sigset_t waited_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);  // from kill: the keyboard sends none in raw mode
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Code page 437's box glyphs as ncurses' line-drawing characters, for terminals whose locale
// cannot show the Unicode glyphs.
const cchar_t* acs_for(std::uint8_t byte) {
  // clang-format off
  switch (byte) {
    case 201: case 218: case 213: case 214: return WACS_ULCORNER;
    case 187: case 191: case 184: case 183: return WACS_URCORNER;
    case 200: case 192: case 212: case 211: return WACS_LLCORNER;
    case 188: case 217: case 190: case 189: return WACS_LRCORNER;
    case 205: case 196: return WACS_HLINE;
    case 186: case 179: return WACS_VLINE;
    case 185: case 180: case 181: case 182: return WACS_RTEE;
    case 204: case 195: case 198: case 199: return WACS_LTEE;
    case 203: case 194: case 209: case 210: return WACS_TTEE;
    case 202: case 193: case 207: case 208: return WACS_BTEE;
    case 206: case 197: case 215: case 216: return WACS_PLUS;
    case 176: case 177: case 178: return WACS_CKBOARD;
    case 219: case 220: case 221: case 222: case 223: case 254: return WACS_BLOCK;
    case 248: return WACS_DEGREE;
    case 241: return WACS_PLMINUS;
    case 250: case 249: case 7: return WACS_BULLET;
    default: return nullptr;
  }
  // clang-format on
}

int map_key(int rc, wint_t wch) {
  if (rc == KEY_CODE_YES) {
    switch (wch) {
      case KEY_ENTER:
        return 13;
      case KEY_BACKSPACE:
        return 8;
      default:
        return kKeySpecial + static_cast<int>(wch);
    }
  }
  if (auto byte = unicode_to_cp437(static_cast<char32_t>(wch))) return *byte;
  return kKeySpecial + 0x10000 + static_cast<int>(wch);  // no such character on the keyboard
}

}  // namespace

void Terminal::install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, nullptr);
  const sigset_t set = waited_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

Terminal::Terminal(TerminalOptions options) : options_(options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw TerminalError("standard input and output must be a terminal");
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    throw TerminalError(
        "the terminal type (TERM) is unknown; set TERM to your terminal, e.g. xterm");
  if (tcgetattr(STDIN_FILENO, &g_saved_modes) == 0) {
    g_reset_length = 0;
    append_cap("rmkx");
    append_cap("cnorm");
    append_cap("sgr0");
    std::memcpy(g_reset_text + g_reset_length, "\r\n", 2);
    g_reset_length += 2;
    g_have_saved_modes = true;
  }
  const char* cup = tigetstr("cup");
  const bool can_position = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!can_position) throw TerminalError("the terminal cannot position its cursor (TERM=dumb?)");

  install_signal_handlers();  // before ncurses, so it leaves these signals to the register
  set_escdelay(25);
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) throw TerminalError("the terminal cannot be driven by ncurses");

  raw();  // no signals, no flow control from the keyboard: Ctrl-C, Ctrl-\, Ctrl-Z are keys
  noecho();
  nonl();
  keypad(stdscr, TRUE);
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
  g_have_saved_modes = false;
}

void guard_crashes(Speaker* speaker) {
  g_crash_speaker = speaker;
  struct sigaction sa {};
  sa.sa_handler = on_crash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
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
  std::snprintf(line[0], sizeof line[0],
                "Quintavo needs a terminal of at least %d columns and %d rows.", kCols, kRows);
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
      const cchar_t* acs = utf8_ ? nullptr : acs_for(byte);
      if (acs != nullptr) {
        mvadd_wch(row, col, acs);
        continue;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(byte)), 0};
      if (!utf8_ && (glyph[0] > 0x7E)) glyph[0] = byte >= 0x80 ? L'?' : L' ';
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
  g_resized = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clear();
  have_shown_ = false;
  draw(last_);
}

void Terminal::check_signals() {
  if (g_stop_signal != 0) throw StopRequest{128 + g_stop_signal};
  if (g_resized != 0) resize();
}

// The next key ncurses has, or nothing.
static bool next_wch(int& rc, wint_t& wch) {
  rc = wget_wch(stdscr, &wch);
  return rc != ERR;
}

void Terminal::take_keys() {
  int rc;
  wint_t wch;
  while (next_wch(rc, wch)) {
    if (rc == KEY_CODE_YES && wch == KEY_RESIZE) continue;
    if (rc == OK && wch == 27) {
      // An escape sequence ncurses did not know (a terminal whose TERM does not match it) must
      // not leak its digits as keys: take it whole as one key no screen uses.
      int rc2;
      wint_t next;
      if (!next_wch(rc2, next)) {
        keys_.push_back(27);  // a lone Esc
        continue;
      }
      if (rc2 == OK && (next == '[' || next == 'O')) {
        const bool csi = next == '[';
        for (int i = 0; i < 32 && next_wch(rc2, next); ++i) {
          if (rc2 != OK || !csi || (next >= 0x40 && next <= 0x7E)) break;
        }
        keys_.push_back(kKeySpecial + 0xFFFF);
        continue;
      }
      keys_.push_back(27);  // Esc, then the key after it (Alt and a key)
      rc = rc2;
      wch = next;
      if (rc == KEY_CODE_YES && wch == KEY_RESIZE) continue;
    }
    keys_.push_back(map_key(rc, wch));
  }
}

void Terminal::wait(Nanos deadline) {
  const sigset_t none = [] {
    sigset_t s;
    sigemptyset(&s);
    return s;
  }();
  for (;;) {
    check_signals();
    take_keys();
    Nanos left{0};
    if (deadline.count() >= 0) {
      left = deadline - clock_now();
      if (left.count() <= 0) return;
    } else if (!keys_.empty() && !too_small()) {
      return;  // while the terminal is too small to show the screen, keys wait for it
    }
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                static_cast<long>(left.count() % 1'000'000'000)};
    const int rc = ppoll(&pfd, 1, deadline.count() >= 0 ? &ts : nullptr, &none);
    if (rc > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
      throw StopRequest{128 + SIGHUP};  // the terminal went away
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
