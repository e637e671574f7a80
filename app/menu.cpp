// The title box, the main menu with its power-up sequence, and the exit lock.
#include "app/menu_tones.h"
#include "app/screens.h"
#include "console/border.h"

namespace qv {
namespace {

void power_up(con::Console& con) {
  con::border(con, 1, 10, 78, 14);
  con.gotoxy(2, 1);
  con.print("Powering Up Main System Software. Please Hold...");
  play(con, kSweep);
  play(con, kMelody);
  con.delay(kBeforeComplete);
  con.gotoxy(2, 2);
  con.print("Complete..");
  con.delay(kAfterComplete);
}

}  // namespace

void header(Register& r) {
  con::Console& con = r.con;
  con.clrscr();
  con::border(con, 1, 1, 78, 10);
  con.gotoxy(5, 2);
  con.print("          Q - T - V     Quintavo      v1.00");
  con.gotoxy(5, 4);
  con.print("             Corvantis Inc.");
  con.gotoxy(5, 6);
  con.print("          Developed and Programmed by Pellworth");
}

Next main(Register& r) {
  con::Console& con = r.con;
  con.clrscr();
  header(r);
  if (r.u == 10) power_up(con);
  r.u = 11;

  con::border(con, 1, 10, 78, 22);
  con.gotoxy(10, 2);
  con.print("1. Point of Sales");
  con.gotoxy(10, 4);
  con.print("2. Display Inventory List\n");
  con.gotoxy(10, 6);
  con.print("3. Quit\n");
  con.gotoxy(10, 9);
  con.print("Selection: ");

  for (;;) {
    switch (con.getch()) {
      case '1':
        s(con);
        return Next::to(ScreenId::sale_menu);
      case '2':
        s(con);
        return Next::to(ScreenId::inventory_list);
      case '3':
        return Next::to(ScreenId::exit_lock);
      default:
        break;  // not a choice: no echo, no sound
    }
  }
}

void code(Register& r) {
  for (char c : kCodePrompt) {
    r.con.print(std::string_view(&c, 1));
    s(r.con);
  }
}

Next leave(Register& r) {
  con::Console& con = r.con;
  con.delay(kLockPause);
  play(con, kLockOpens);
  con.window(1, 1, 80, 25);
  con.clrscr();
  code(r);
  const int key = con.getch();
  con.putch('*');  // the passcode is never shown, right or wrong
  con.delay(kAnswerPause);
  if (key == static_cast<unsigned char>(r.passcode)) {
    con.clrscr();
    con.print("\n\n\t\tExiting..............");
    play(con, kFarewell);
    return Next::exit(status::ok);
  }
  play(con, kBuzz);
  return Next::to(ScreenId::main_menu);
}

}  // namespace qv
