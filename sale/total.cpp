// The sale total: the journal's records listed with their prices, and their sum.
#include <algorithm>
#include <array>
#include <cstring>

#include "console/border.h"
#include "core/errors.h"
#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/journal.h"
#include "sale/screens.h"

namespace qv {
namespace {

// The item rows. Past the box's last row, gotoxy is refused and each row is printed where the
// line feed ending the one before left the cursor. Once that is the start of a blank bottom row,
// the screen's foot, whatever a row holds, it writes only on the bottom row and its line feed
// scrolls the screen and leaves the cursor at the start of a blank bottom row again: so of a run
// of such rows only the last 24 can stay on the screen. The run is held back and only those are
// drawn when it ends, cell for cell as drawing them all.
class ItemRows {
 public:
  explicit ItemRows(con::Console& con) : con_(con) {}

  void add(int y, std::string_view nlu, std::string_view name, std::int64_t price) {
    const con::Screen& screen = con_.screen();
    if (!screen.in_window(2, y) && (held_ > 0 || screen.at_blank_bottom_row())) {
      Held& h = held_rows_[held_++ % kKept];
      h.size = static_cast<std::size_t>(
          std::copy(name.begin(), name.end(), std::copy(nlu.begin(), nlu.end(), h.text)) - h.text);
      h.price = price;
      return;
    }
    flush();
    con_.gotoxy(2, y);
    draw(nlu, name, price);
  }

  void flush() {
    for (std::size_t i = held_ > kKept ? held_ - kKept : 0; i < held_; ++i) {
      const Held& h = held_rows_[i % kKept];
      draw({h.text, h.size}, {}, h.price);
    }
    held_ = 0;
  }

 private:
  static constexpr std::size_t kKept = con::kRows - 1;
  static constexpr std::size_t kHead = inv::JournalRecord::kName;  // number and description

  void draw(std::string_view a, std::string_view b, std::int64_t price) {
    char row[kHead + inv::kCentsTextMax + 1];
    char* end = std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), row));
    end += inv::format_cents(price, end);
    *end++ = '\n';
    con_.print({row, static_cast<std::size_t>(end - row)});
  }

  struct Held {
    char text[kHead];
    std::size_t size;
    std::int64_t price;
  };
  con::Console& con_;
  std::array<Held, kKept> held_rows_;
  std::size_t held_ = 0;  // rows of the run held back
};

}  // namespace

Next done(Register& r) {
  con::Console& con = r.con;
  con.window(1, 7, 80, 25);
  auto journal = inv::open_journal(inv::journal_path(r.dir));
  if (!journal) {
    print_error(con, kError105);
    con.getch();
    return Next::to(ScreenId::sale_menu);
  }

  con::border(con, 1, 4, 79, 20);
  r.total = 0;
  int y = 0;
  inv::JournalRecord record;
  ItemRows rows(con);
  while (inv::read_journal_record(*journal, record)) {
    ++y;
    // A NUL stops the price's conversion just as the end of its text would.
    const std::int64_t price = inv::to_cents(record.money());
    r.total = inv::add_cents(r.total, price);
    // The number and description as "%s" prints them: each up to a NUL of its own.
    const std::string_view head = record.head();
    if (std::memchr(head.data(), '\0', head.size()) == nullptr)
      rows.add(y, record.nlu(), record.name(), price);
    else
      rows.add(y, txt::c_text(record.nlu()), txt::c_text(record.name()), price);
  }
  rows.flush();
  con.gotoxy(2, y + 1);
  con.print(inv::kTotalLine);
  con.print(inv::format_cents(r.total));
  con.print("             ");
  r.total_shown = true;
  con.gotoxy(2, y + 2);
  // The total on the screen first, then the mark that it was shown, on the disk before the key
  // is waited for: a crash or a power cut from here on keeps the sale totalled.
  con.present();
  inv::mark_total_shown(r.dir);
  if (r.devices) r.devices->total_shown();
  con.getch();
  return Next::to(ScreenId::sale_screen);
}

}  // namespace qv
