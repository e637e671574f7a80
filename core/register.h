// What every screen of the register shares: the names of the screens, the way a screen names
// the one that comes next, and the register's few program-wide values.
#pragma once

#include <cstdint>
#include <filesystem>

#include "console/console.h"
#include "core/devices.h"

namespace qv {

enum class ScreenId {
  main_menu,
  exit_lock,
  inventory_list,
  lookup,
  sale_menu,
  sale_screen,
  add_item,
  sale_total,
};

// What a screen hands back: the screen that comes next, or the end of the program.
struct Next {
  ScreenId screen = ScreenId::main_menu;
  bool ends = false;
  int status = 0;

  static Next to(ScreenId s) { return {s, false, 0}; }
  static Next exit(int status) { return {ScreenId::main_menu, true, status}; }
};

// The program's exit statuses.
namespace status {
inline constexpr int ok = 0;
inline constexpr int lookup_cannot_open_items = 1;   // error 101
inline constexpr int listing_cannot_open_items = 2;  // error 102
inline constexpr int sale_cannot_use_files = 4;      // error 104
inline constexpr int no_terminal = 10;               // standard input/output not a usable terminal
inline constexpr int cannot_start = 11;   // anything else that keeps the register from starting
inline constexpr int folder_in_use = 12;  // another register runs in this folder
inline constexpr int bad_arguments = 64;  // a command line other than --help or --version
}  // namespace status

struct Register {
  con::Console& con;
  std::filesystem::path dir = ".";  // where the item file and the journal are
  char passcode = '0';              // the exit lock's key
  std::int16_t u = 10;              // first-run flag: 10 until the main menu has been shown
  std::int64_t total = 0;           // the sale total, in cents
  bool total_shown = false;         // the total screen came after the journal's last item
  CounterDevices* devices = nullptr;  // the receipt printer and drawer, when the site has one
};

// The chirp that acknowledges a choice: four rising 10 ms tones.
void s(con::Console& con);

}  // namespace qv
