// The cashier's-clock terminal: cursor moves, erases, scrolling regions, insert and delete,
// repeat, UTF-8 and the line-drawing set, as ncurses sends them to an xterm.
#include "bench/pty_screen.h"

#include <algorithm>
#include <cstdlib>

#include "console/cp437.h"

namespace bench {
namespace {

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t ch = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i)
      ch = (ch << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    out += ch;
  }
  return out;
}

// The VT100 special graphics set, for a terminal without UTF-8.
char32_t line_drawing(char32_t ch) {
  switch (ch) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'a':
      return U'▒';
    case '0':
      return U'█';
    case '`':
      return U'◆';
    case 'f':
      return U'°';
    case 'g':
      return U'±';
    case '~':
      return U'·';
    default:
      return ch;
  }
}

}  // namespace

void PtyScreen::reset() {
  for (auto& line : cells_) line.fill(U' ');
  r_ = c_ = 0;
  wrap_pending_ = false;
  autowrap_ = true;
  top_ = 0;
  bottom_ = kRows - 1;
  state_ = State::ground;
}

void PtyScreen::feed(std::string_view bytes) {
  for (const char raw : bytes) {
    const auto b = static_cast<unsigned char>(raw);
    switch (state_) {
      case State::ground:
        if (utf8_left_ > 0) {
          if ((b & 0xC0) == 0x80) {
            utf8_ = (utf8_ << 6) | (b & 0x3F);
            if (--utf8_left_ == 0) put(utf8_);
            continue;
          }
          utf8_left_ = 0;  // a broken sequence: start again with this byte
        }
        if (b == 0x1B) {
          state_ = State::esc;
        } else if (b == '\r') {
          c_ = 0;
          wrap_pending_ = false;
        } else if (b == '\n' || b == 0x0B || b == 0x0C) {
          line_feed();
        } else if (b == '\b') {
          if (c_ > 0) --c_;
          wrap_pending_ = false;
        } else if (b == '\t') {
          c_ = std::min(kCols - 1, (c_ / 8 + 1) * 8);
          wrap_pending_ = false;
        } else if (b == 0x0E || b == 0x0F || b == 0x07 || b < 0x20 || b == 0x7F) {
          // SO/SI (ncurses designates G0 instead), bell, other controls: nothing to show
        } else if (b >= 0xC0) {
          utf8_left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
          utf8_ = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
        } else if (b >= 0x80) {
          // a stray continuation byte
        } else {
          put(line_drawing_ ? line_drawing(b) : b);
        }
        break;
      case State::esc:
        state_ = State::ground;
        switch (b) {
          case '[':
            params_.clear();
            private_ = 0;
            state_ = State::csi;
            break;
          case ']':
            state_ = State::osc;
            break;
          case '(':
          case ')':
          case '*':
          case '+':
            charset_slot_ = static_cast<char>(b);
            state_ = State::esc_skip;
            break;
          case '7':
            saved_r_ = r_;
            saved_c_ = c_;
            break;
          case '8':
            r_ = saved_r_;
            c_ = saved_c_;
            wrap_pending_ = false;
            break;
          case 'M':
            reverse_index();
            break;
          case 'D':
            line_feed();
            break;
          case 'E':
            c_ = 0;
            line_feed();
            break;
          case 'c':
            reset();
            break;
          default:  // ESC =, ESC >, ...: keypad modes and the like
            break;
        }
        break;
      case State::esc_skip:
        if (charset_slot_ == '(') line_drawing_ = b == '0';
        state_ = State::ground;
        break;
      case State::csi:
        if (b >= 0x40 && b <= 0x7E) {
          csi(static_cast<char>(b));
          state_ = State::ground;
        } else if (b == '?' || b == '>' || b == '=' || b == '<') {
          private_ = static_cast<char>(b);
        } else {
          params_ += static_cast<char>(b);
        }
        break;
      case State::osc:
        if (b == 0x07)
          state_ = State::ground;
        else if (b == 0x1B)
          state_ = State::osc_esc;
        break;
      case State::osc_esc:
        state_ = b == '\\' ? State::ground : State::osc;
        break;
    }
  }
}

void PtyScreen::put(char32_t ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    if (autowrap_) {
      c_ = 0;
      line_feed();
    }
  }
  cells_[r_][c_] = ch;
  last_ = ch;
  if (c_ == kCols - 1) {
    wrap_pending_ = true;
  } else {
    ++c_;
  }
}

void PtyScreen::line_feed() {
  wrap_pending_ = false;
  if (r_ == bottom_) {
    scroll_up(top_, bottom_, 1);
  } else if (r_ < kRows - 1) {
    ++r_;
  }
}

void PtyScreen::reverse_index() {
  wrap_pending_ = false;
  if (r_ == top_) {
    scroll_down(top_, bottom_, 1);
  } else if (r_ > 0) {
    --r_;
  }
}

void PtyScreen::scroll_up(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  for (int row = top; row <= bottom; ++row) {
    if (row + n <= bottom)
      cells_[row] = cells_[row + n];
    else
      cells_[row].fill(U' ');
  }
}

void PtyScreen::scroll_down(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  for (int row = bottom; row >= top; --row) {
    if (row - n >= top)
      cells_[row] = cells_[row - n];
    else
      cells_[row].fill(U' ');
  }
}

void PtyScreen::erase(int row, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, kCols - 1);
  for (int col = from; col <= to; ++col) cells_[row][col] = U' ';
}

int PtyScreen::param(std::size_t i, int fallback) const {
  std::size_t start = 0;
  for (std::size_t k = 0; k < i; ++k) {
    start = params_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  const std::size_t end = params_.find(';', start);
  const std::string piece = params_.substr(start, end == std::string::npos ? end : end - start);
  if (piece.empty()) return fallback;
  return std::atoi(piece.c_str());
}

void PtyScreen::csi(char final) {
  if (private_ != 0) {
    if (private_ == '?' && (final == 'h' || final == 'l') && param(0, 0) == 7)
      autowrap_ = final == 'h';
    return;  // other private modes (cursor, alternate screen, keypad) leave the cells alone
  }
  const int n = std::max(1, param(0, 1));
  switch (final) {
    case 'A':
      r_ = std::max(r_ < top_ ? 0 : top_, r_ - n);
      break;
    case 'B':
      r_ = std::min(r_ > bottom_ ? kRows - 1 : bottom_, r_ + n);
      break;
    case 'C':
      c_ = std::min(kCols - 1, c_ + n);
      break;
    case 'D':
      c_ = std::max(0, c_ - n);
      break;
    case 'E':
      r_ = std::min(kRows - 1, r_ + n);
      c_ = 0;
      break;
    case 'F':
      r_ = std::max(0, r_ - n);
      c_ = 0;
      break;
    case 'G':
    case '`':
      c_ = std::clamp(n - 1, 0, kCols - 1);
      break;
    case 'd':
      r_ = std::clamp(n - 1, 0, kRows - 1);
      break;
    case 'H':
    case 'f':
      r_ = std::clamp(std::max(1, param(0, 1)) - 1, 0, kRows - 1);
      c_ = std::clamp(std::max(1, param(1, 1)) - 1, 0, kCols - 1);
      break;
    case 'J': {
      const int mode = param(0, 0);
      if (mode == 0) {
        erase(r_, c_, kCols - 1);
        for (int row = r_ + 1; row < kRows; ++row) erase(row, 0, kCols - 1);
      } else if (mode == 1) {
        erase(r_, 0, c_);
        for (int row = 0; row < r_; ++row) erase(row, 0, kCols - 1);
      } else {
        for (int row = 0; row < kRows; ++row) erase(row, 0, kCols - 1);
      }
      break;
    }
    case 'K': {
      const int mode = param(0, 0);
      if (mode == 0)
        erase(r_, c_, kCols - 1);
      else if (mode == 1)
        erase(r_, 0, c_);
      else
        erase(r_, 0, kCols - 1);
      break;
    }
    case 'X':
      erase(r_, c_, c_ + n - 1);
      break;
    case '@': {
      auto& line = cells_[r_];
      for (int col = kCols - 1; col >= c_; --col) line[col] = col - n >= c_ ? line[col - n] : U' ';
      break;
    }
    case 'P': {
      auto& line = cells_[r_];
      for (int col = c_; col < kCols; ++col) line[col] = col + n < kCols ? line[col + n] : U' ';
      break;
    }
    case 'L':
      if (r_ >= top_ && r_ <= bottom_) scroll_down(r_, bottom_, n);
      break;
    case 'M':
      if (r_ >= top_ && r_ <= bottom_) scroll_up(r_, bottom_, n);
      break;
    case 'S':
      scroll_up(top_, bottom_, n);
      break;
    case 'T':
      scroll_down(top_, bottom_, n);
      break;
    case 'b':
      for (int k = 0; k < n; ++k) put(last_);
      break;
    case 'r': {
      const int top = std::max(1, param(0, 1)) - 1;
      const int bottom = std::min(kRows, std::max(1, param(1, kRows))) - 1;
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
      }
      r_ = c_ = 0;
      break;
    }
    case 's':
      saved_r_ = r_;
      saved_c_ = c_;
      break;
    case 'u':
      r_ = saved_r_;
      c_ = saved_c_;
      break;
    default:  // m (attributes), h/l (modes), t (window operations), n, ...
      return;
  }
  wrap_pending_ = false;
}

std::string PtyScreen::row(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (char32_t ch : cells_[row - 1]) con::append_utf8(out, ch);
  return out;
}

bool PtyScreen::shows(int row, std::string_view text, int col) const {
  if (row < 1 || row > kRows) return false;
  const std::u32string want = decode(text);
  const auto& line = cells_[row - 1];
  auto matches_at = [&](int start) {
    if (start < 0 || start + static_cast<int>(want.size()) > kCols) return false;
    return std::equal(want.begin(), want.end(), line.begin() + start);
  };
  if (col > 0) return matches_at(col - 1);
  for (int start = 0; start + static_cast<int>(want.size()) <= kCols; ++start)
    if (matches_at(start)) return true;
  return false;
}

std::string PtyScreen::dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string line = row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace bench
