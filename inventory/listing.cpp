// The inventory listing: the item file on the whole screen, 23 lines to a page.
#include "core/errors.h"
#include "core/tones.h"
#include "files/text_rules.h"
#include "inventory/items.h"
#include "inventory/listing_pages.h"
#include "inventory/screens.h"

namespace qv {
namespace {
// Played at each page's --PAUSE--.
constexpr std::array<Tone, 3> kPauseTones = {{{1000, 50, 10}, {1500, 50, 10}, {2000, 50, 10}}};
}  // namespace

Next list(Register& r) {
  con::Console& con = r.con;
  con.window(1, 1, 80, 25);
  con.clrscr();
  play(con, kOpeningTones);
  con.clrscr();

  auto items = inv::DosFile::open(inv::items_path(r.dir));
  if (!items) {
    print_error(con, kError102);
    return Next::exit(status::listing_cannot_open_items);
  }

  // Line by line through text output, which runs down the whole screen and scrolls it.
  inv::list_pages(
      *items, [&](std::string_view junk) { con.print(txt::c_text(junk)); },
      [&] {
        con.print("--PAUSE--");
        play(con, kPauseTones);
        con.getch();
        con.print("\n");
      });
  return Next::to(ScreenId::main_menu);
}

}  // namespace qv
