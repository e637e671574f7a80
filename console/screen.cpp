// The emulated screen's rules. putch is bound to the current window: it wraps to the window's
// next row and scrolls the window. Text output ignores the window: it wraps at the screen's right
// edge and scrolls the whole screen. Both move the same cursor, and both move it at once, so
// writing the last cell of a row (or of the screen) moves on before the next character comes.
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/cp437.h"

namespace con {
namespace {
constexpr Rect kWholeScreen{1, 1, kCols, kRows};
constexpr std::uint8_t kBlank = ' ';

// The codes text output does not write: bell, backspace, tab, line feed, carriage return.
constexpr bool is_text_control(std::uint8_t c) {
  return c < 14 && ((1u << c) & (1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 13)) != 0;
}

#if defined(__SSE2__)
// A bit for each of the 16 bytes at p that text output does not write.
int control_mask(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Bytes 7 to 10 (v - 7 is at most 3, unsigned) and 13.
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(7));
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(3)), d),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(13)));
  return _mm_movemask_epi8(hits);
}
#endif

// How many of the n bytes at p, from the first, text output writes as they stand.
std::size_t plain_run(const std::uint8_t* p, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (const int mask = control_mask(p + i))
        return i + static_cast<std::size_t>(__builtin_ctz(mask));
    // The last 16 bytes, overlapping those already looked at.
    if (i < n)
      if (const int mask = control_mask(p + n - 16))
        return n - 16 + static_cast<std::size_t>(__builtin_ctz(mask));
    return n;
  }
#endif
  std::size_t i = 0;
  while (i < n && !is_text_control(p[i])) ++i;
  return i;
}
}  // namespace

Screen::Screen() {
  store_.fill(kBlank);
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

bool Screen::at_blank_bottom_row() const {
  if (col_ != 1 || row_ != kRows) return false;
  const std::uint8_t* bottom = &cells()[index(1, kRows)];
  return std::all_of(bottom, bottom + kCols, [](std::uint8_t c) { return c == kBlank; });
}

void Screen::gotoxy(int x, int y) {
  if (!in_window(x, y)) return;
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
      if (col_ >= 1 && col_ <= kCols && row_ >= 1 && row_ <= kRows) cells()[index(col_, row_)] = ch;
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
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    // The characters written as they stand, up to the next control code or the row's end.
    const std::size_t room = static_cast<std::size_t>(kCols - col_ + 1);
    const std::size_t run = plain_run(p, std::min(room, static_cast<std::size_t>(end - p)));
    if (run == 0) {
      if (*p == '\n') {  // the common control code, without the round through put_text_char
        ++p;
        col_ = 1;
        if (++row_ > kRows) {
          scroll_whole_screen();
          row_ = kRows;
        }
      } else {
        put_text_char(*p++);
      }
      continue;
    }
    std::memcpy(&cells()[index(col_, row_)], p, run);
    p += run;
    col_ += static_cast<int>(run);
    if (col_ > kCols) {
      col_ = 1;
      if (++row_ > kRows) {
        scroll_whole_screen();
        row_ = kRows;
      }
    }
  }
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
      cells()[index(std::clamp(col_, 1, kCols), std::clamp(row_, 1, kRows))] = ch;
      if (++col_ > kCols) {
        col_ = 1;
        ++row_;
      }
      break;
  }
  if (row_ > kRows) {
    scroll_whole_screen();
    row_ = kRows;
  }
}

void Screen::scroll_whole_screen() {
  if (top_ + kRows == kStoreRows) {
    std::memmove(store_.data(), cells() + kCols, (kRows - 1) * kCols);
    top_ = 0;
  } else {
    ++top_;
  }
  std::memset(&cells()[index(1, kRows)], kBlank, kCols);
}

void Screen::scroll_up(const Rect& area) {
  if (area == kWholeScreen) {
    scroll_whole_screen();
    return;
  }
  const int width = area.right - area.left + 1;
  for (int row = area.top; row < area.bottom; ++row)
    std::copy_n(&cells()[index(area.left, row + 1)], width, &cells()[index(area.left, row)]);
  std::fill_n(&cells()[index(area.left, area.bottom)], width, kBlank);
}

void Screen::blank(const Rect& area) {
  for (int row = area.top; row <= area.bottom; ++row)
    std::fill_n(&cells()[index(area.left, row)], area.right - area.left + 1, kBlank);
}

std::string Screen::row_text(int row) const {
  std::string out;
  out.reserve(kCols * 3);
  for (int col = 1; col <= kCols; ++col) append_utf8(out, cp437_to_unicode(at(col, row)));
  return out;
}

}  // namespace con
