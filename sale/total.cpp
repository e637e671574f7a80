// The sale total: the journal's records listed with their prices, and their sum.
#include "console/border.h"
#include "core/text.h"
#include "inventory/convert.h"
#include "inventory/items.h"
#include "sale/journal.h"
#include "sale/screens.h"

namespace qv {

Next done(Register& r) {
  con::Console& con = r.con;
  con.window(1, 7, 80, 25);
  auto journal = open_journal(r.journal_file());
  if (!journal) {
    con.print("ERROR-ERROR-ERROR-ERROR-ERROR-ERROR-ERROR");
    con.print("Please refer to error 105 in the documentation.");
    con.getch();
    return Next::to(ScreenId::sale_menu);
  }

  con::border(con, 1, 4, 79, 20);
  r.total = 0;
  int y = 0;
  while (auto record = inv::read_journal_record(*journal)) {
    ++y;
    const auto& [nlu, name, money] = record->text;
    const std::int64_t price = inv::to_cents(c_text(money));
    r.total = inv::add_cents(r.total, price);
    con.gotoxy(2, y);
    con.print(c_text(nlu));
    con.print(c_text(name));
    con.print(inv::format_cents(price));
    con.print("\n");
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
