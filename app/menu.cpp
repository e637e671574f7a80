// The title box, the main menu with its power-up sequence, and the exit lock.
#include <array>

#include "app/screens.h"
#include "console/border.h"
#include "console/sounds.h"

namespace qv {
namespace {

struct Note {
  std::uint16_t freq, time, pause;
};

constexpr std::array<Note, 16> kMelody = {{
    {945, 50, 1},
    {810, 50, 1},
    {1100, 50, 1},
    {1040, 40, 1},
    {1032, 50, 1},
    {1294, 50, 1},
    {980, 50, 1},
    {900, 20, 1},
    {1150, 60, 2},
    {1000, 50, 1},
    {1075, 50, 1},
    {970, 50, 1},
    {700, 50, 1},
    {1054, 30, 1},
    {1400, 50, 1},
    {950, 50, 1},
}};

void power_up(con::Console& con) {
  con::border(con, 1, 10, 78, 14);
  con.gotoxy(2, 1);
  con.print("Powering Up Main System Software. Please Hold...");
  for (int k = 1; k <= 50; ++k) con::sounds(con, static_cast<std::uint16_t>(975 + 25 * k), 30, 0);
  for (const Note& n : kMelody) con::sounds(con, n.freq, n.time, n.pause);
  con.delay(250);
  con.gotoxy(2, 2);
  con.print("Complete..");
  con.delay(500);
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
  for (char c : std::string_view("Please enter code: ")) {
    r.con.print(std::string_view(&c, 1));
    s(r.con);
  }
}

Next leave(Register& r) {
  con::Console& con = r.con;
  con.delay(250);
  con::sounds(con, 1000, 100, 100);
  con::sounds(con, 1500, 100, 100);
  con.window(1, 1, 80, 25);
  con.clrscr();
  code(r);
  const int key = con.getch();
  con.putch('*');  // the passcode is never shown, right or wrong
  con.delay(250);
  if (key == static_cast<unsigned char>(r.passcode)) {
    con.clrscr();
    con.print("\n\n\t\tExiting..............");
    con::sounds(con, 1500, 450, 100);
    con::sounds(con, 2000, 500, 100);
    return Next::exit(status::ok);
  }
  con::sounds(con, 90, 500, 10);
  con::sounds(con, 50, 500, 200);
  return Next::to(ScreenId::main_menu);
}

}  // namespace qv
