// The cashier's-clock terminal on libvterm: an xterm with UTF-8, the line-drawing set and the
// alternate screen. What the emulator would answer to queries is dropped: the clock sends the
// register keys only.
#include "bench/vt_screen.h"

#include <vterm.h>

#include "console/cp437.h"

namespace bench {
namespace {

void drop_output(const char*, std::size_t, void*) {}

}  // namespace

void VtScreen::Free::operator()(VTerm* vt) const {
  vterm_free(vt);
}

VtScreen::VtScreen() : vt_(vterm_new(kRows, kCols)) {
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), drop_output, nullptr);
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  state_ = vterm_obtain_state(vt_.get());
}

VtScreen::~VtScreen() = default;

void VtScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

std::string VtScreen::row(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  VTermScreenCell cell;
  for (int col = 0; col < kCols; ++col) {
    if (vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell) == 0 || cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      con::append_utf8(out, static_cast<char32_t>(cell.chars[i]));
  }
  return out;
}

bool VtScreen::shows(int row, std::string_view text, int col) const {
  const std::string line = this->row(row);
  if (col == 0) return line.find(text) != std::string::npos;
  // Columns to bytes: every cell before `col` holds one character, of one to four bytes.
  std::size_t at = 0;
  for (int c = 1; c < col && at < line.size(); ++c) {
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
  }
  return line.compare(at, text.size(), text) == 0;
}

int VtScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

int VtScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

std::string VtScreen::dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string line = row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace bench
