// The sale total: the journal's records listed with their prices, and their sum.
#include <algorithm>
#include <cstring>

#include "console/border.h"
#include "core/text.h"
#include "inventory/convert.h"
#include "inventory/items.h"
#include "sale/screens.h"

namespace qv {

Next done(Register& r) {
  con::Console& con = r.con;
  con.window(1, 7, 80, 25);
  auto journal = inv::DosFile::open(r.journal_file(), inv::DosFile::Mode::read);
  if (!journal) {
    con.print("ERROR-ERROR-ERROR-ERROR-ERROR-ERROR-ERROR");
    con.print("Please refer to error 105 in the documentation.");
    con.getch();
    return Next::to(ScreenId::sale_menu);
  }

  con::border(con, 1, 4, 79, 20);
  r.total = 0;
  int y = 0;
  inv::JournalRecord record;
  // A row: the number and description pieces, the price, the line feed.
  char row[inv::JournalRecord::kName + inv::kCentsTextMax + 1];
  while (inv::read_journal_record(*journal, record)) {
    ++y;
    // A NUL stops the price's conversion just as the end of its text would.
    const std::int64_t price = inv::to_cents(record.money());
    r.total = inv::add_cents(r.total, price);
    con.gotoxy(2, y);
    // The number and description as "%s" prints them: each up to a NUL of its own.
    const std::string_view head = record.head();
    char* end = row;
    if (std::memchr(head.data(), '\0', head.size()) == nullptr) {
      end = std::copy(head.begin(), head.end(), end);
    } else {
      for (std::string_view piece : {c_text(record.nlu()), c_text(record.name())})
        end = std::copy(piece.begin(), piece.end(), end);
    }
    end += inv::format_cents(price, end);
    *end++ = '\n';
    con.print({row, static_cast<std::size_t>(end - row)});
  }
  con.gotoxy(2, y + 1);
  con.print("    Total.............................................");
  con.print(inv::format_cents(r.total));
  con.print("             ");
  con.gotoxy(2, y + 2);
  con.getch();
  return Next::to(ScreenId::sale_screen);
}

}  // namespace qv
