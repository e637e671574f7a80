// The product lookup: an item's text and price by its code, without selling it.
#include "console/border.h"
#include "core/errors.h"
#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/item_search.h"
#include "inventory/items.h"
#include "inventory/screens.h"

namespace qv {

Next find(Register& r) {
  con::Console& con = r.con;
  auto items = inv::DosFile::open(inv::items_path(r.dir));
  if (!items) {
    print_error(con, kError101);
    return Next::exit(status::lookup_cannot_open_items);
  }

  con.window(1, 1, 80, 25);
  con.clrscr();
  con::border(con, 1, 1, 79, 4);
  con.print("\t\t             Corvantis");
  con::border(con, 1, 4, 79, 7);
  con.print("        Enter Product Code: ");
  const std::string nlu = con.gets(9);
  const std::int32_t nlu2 = inv::to_code(nlu);

  con::border(con, 1, 7, 79, 10);
  con.print("        Searching");
  // The item is looked for while the dots are written, in slices between them.
  inv::ItemSearch search(*items, nlu2);
  for (int k = 0; k < 20; ++k) {
    con.print(".");
    con.delay(30, search);
  }

  con::border(con, 1, 10, 79, 15);
  con.print("        ### Item                                              Price");
  con.gotoxy(1, 2);
  con.print("        --- ------------------------------------------------- ------");

  std::optional<inv::Pieces<2>> item;
  if (search.found()) item = inv::read_pieces(*items, inv::kLookupPieces);
  items.reset();
  con.gotoxy(1, 3);
  if (!item) {
    con.print("        Not Found...");
  } else {
    const auto& [name, price1] = item->text;
    con.print("        ");
    con.print(txt::c_text(name));
    con.print("$");
    con.print(inv::format_cents(inv::to_cents(txt::c_text(price1))));
  }
  con.getch();
  return Next::to(ScreenId::sale_menu);
}

}  // namespace qv
