// The inventory listing: the item file on the whole screen, 23 lines to a page.
#include "console/sounds.h"
#include "core/errors.h"
#include "core/text.h"
#include "inventory/items.h"
#include "inventory/listing_pages.h"
#include "inventory/screens.h"

namespace qv {

Next list(Register& r) {
  con::Console& con = r.con;
  con.window(1, 1, 80, 25);
  con.clrscr();
  con::sounds(con, 1000, 100, 100);
  con::sounds(con, 1500, 100, 100);
  con.clrscr();

  auto items = inv::DosFile::open(inv::items_path(r.dir), inv::DosFile::Mode::read);
  if (!items) {
    print_error(con, kError102);
    return Next::exit(status::listing_cannot_open_items);
  }

  // Line by line through text output, which runs down the whole screen and scrolls it.
  inv::list_pages(
      *items, [&](std::string_view junk) { con.print(c_text(junk)); },
      [&] {
        con.print("--PAUSE--");
        con::sounds(con, 1000, 50, 10);
        con::sounds(con, 1500, 50, 10);
        con::sounds(con, 2000, 50, 10);
        con.getch();
        con.print("\n");
      });
  return Next::to(ScreenId::main_menu);
}

}  // namespace qv
