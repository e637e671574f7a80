// The sale menu and the sale screen.
#include "console/border.h"
#include "core/errors.h"
#include "sale/archiving.h"
#include "sale/screens.h"

namespace qv {
namespace {

int choice(con::Console& con) {
  for (;;) {
    const int key = con.getch();
    if (key == '1' || key == '2' || key == '3') return key;
  }
}

}  // namespace

Next menu(Register& r) {
  con::Console& con = r.con;
  con.window(1, 1, 80, 25);
  con.clrscr();
  con::border(con, 1, 1, 79, 4);
  con.print("\t\t       Corvantis Inc.\n\n");
  con::border(con, 1, 4, 79, 7);
  con.gotoxy(3, 1);
  con.print("         1. Quit                2. Lookup               3. Sale");

  const int key = choice(con);
  con.putch(key);
  if (key != '3') {
    s(con);
    return Next::to(key == '2' ? ScreenId::lookup : ScreenId::main_menu);
  }
  // A new sale: whatever TEMP.DAT still holds (a sale a crash left, or one whose end could not
  // be archived) goes to the archive, or is set aside, before the journal is cleared; one that
  // can be neither stays in TEMP.DAT and the new sale does not start.
  arc::Options options;
  options.new_sale = true;
  if (chirp_archiving(con, r.dir, options).outcome == arc::Result::Outcome::kept) {
    print_error(con, kError104);
    return Next::exit(status::sale_cannot_use_files);
  }
  r.total_shown = false;
  return Next::to(ScreenId::sale_screen);
}

Next pos(Register& r) {
  con::Console& con = r.con;
  con.window(1, 4, 79, 25);
  con.clrscr();
  con::border(con, 1, 4, 79, 7);
  con.gotoxy(5, 1);
  con.print("      1. Continue/Add      2. Total/Done         3. Quit/Cancel");

  const int key = choice(con);
  if (key == '3') {
    // The sale ends: it goes to the archive inside the key's chirp. TEMP.DAT stays as it is
    // until the next new sale clears it; a sale that cannot be archived now is tried again then.
    arc::Options options;
    options.set_aside = false;
    options.total_shown = r.total_shown;
    const arc::Result ended = chirp_archiving(con, r.dir, options);
    if (r.devices && ended.outcome != arc::Result::Outcome::nothing)
      r.devices->sale_ended(ended.sale, ended.totalled);
    return Next::to(ScreenId::sale_menu);
  }
  s(con);
  switch (key) {
    case '2':
      return Next::to(ScreenId::sale_total);
    default:
      return Next::to(ScreenId::add_item);
  }
}

}  // namespace qv
