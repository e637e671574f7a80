// The terminal the cashier's clock reads: libvterm's xterm-like emulator at 80x25, fed the bytes
// the register writes to its pseudo-terminal, so a measurement can ask "when did row 8 first
// read Searching...................." instead of hunting for bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace bench {

class VtScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VtScreen();
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Feeds output as it came; sequences split across writes carry over to the next call.
  void feed(std::string_view bytes);

  // Row 1..25 as UTF-8, trailing blanks kept (80 cells).
  std::string row(int row) const;
  // Whether row `row` holds `text` (UTF-8) starting at column `col` (1-based), or anywhere
  // when col is 0.
  bool shows(int row, std::string_view text, int col = 0) const;
  int cursor_row() const;  // 1-based
  int cursor_col() const;
  // The whole screen, one row a line, trailing blanks dropped.
  std::string dump() const;

 private:
  struct Free {
    void operator()(VTerm* vt) const;
  };
  std::unique_ptr<VTerm, Free> vt_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
};

}  // namespace bench
