// The sale menu and the sale screen.
#include "archive/archive.h"
#include "console/border.h"
#include "core/errors.h"
#include "inventory/journal.h"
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
  s(con);
  switch (key) {
    case '2':
      return Next::to(ScreenId::lookup);
    case '1':
      return Next::to(ScreenId::main_menu);
    default:
      // The last sale goes to the archive (or is set aside) before its journal is cleared; one
      // that can be neither stays in TEMP.DAT and the new sale does not start.
      arc::Options options;
      options.total_shown = r.total_shown;
      const arc::Result kept = arc::archive_journal(r.dir, options);
      if (kept.outcome == arc::Result::Outcome::kept ||
          !inv::clear_journal(inv::journal_path(r.dir))) {
        print_error(con, kError104);
        return Next::exit(status::sale_cannot_use_files);
      }
      r.total_shown = false;
      return Next::to(ScreenId::sale_screen);
  }
}

Next pos(Register& r) {
  con::Console& con = r.con;
  con.window(1, 4, 79, 25);
  con.clrscr();
  con::border(con, 1, 4, 79, 7);
  con.gotoxy(5, 1);
  con.print("      1. Continue/Add      2. Total/Done         3. Quit/Cancel");

  const int key = choice(con);
  s(con);
  switch (key) {
    case '3':
      return Next::to(ScreenId::sale_menu);
    case '2':
      return Next::to(ScreenId::sale_total);
    default:
      return Next::to(ScreenId::add_item);
  }
}

}  // namespace qv
