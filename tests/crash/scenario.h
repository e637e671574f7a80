// What the power-cut test does with the register: its item file, the keys of the run that is
// cut (two sales: added, totalled, ended) and of the clean run over each cut, which starts a
// new sale and leaves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inventory/item_line.h"

namespace qv::crash {

inline constexpr int kItems = 6;

// Item N's price in cents: every item's is its own.
inline long item_cents(int n) {
  return 100L * n + n;
}

// Item N of ITEMS.DAT, without its line end; every item's text is its own.
inline std::string item_text(int n) {
  return inv::lay_out_item(n, "Power-cut item " + std::to_string(n), item_cents(n));
}

// Item N's line, with its line end, as ITEMS.DAT and TEMP.DAT hold it.
inline std::string item_line(int n) {
  return item_text(n) + "\r\n";
}

inline std::string item_file() {
  std::string out;
  for (int n = 1; n <= kItems; ++n) out += item_line(n);
  return out;
}

// One step of a key script: what it is called in the report, its keys, and whether its first
// key asks for the total screen.
struct Step {
  std::string label;
  std::string keys;
  bool asks_total = false;
};

inline Step add_item(int n) {
  return {"add item " + std::to_string(n), "1" + std::to_string(n) + "\r "};
}

// The run that is cut: sale 1 of items 1-3, totalled and ended; sale 2 of items 4-5, ended
// untotalled; then the register is left.
inline std::vector<Step> cut_run(char passcode) {
  return {{"main menu", "1"},
          {"sale 1 starts (sale menu 3)", "3"},
          add_item(1),
          add_item(2),
          add_item(3),
          {"total of sale 1", "2 ", true},
          {"sale 1 ends (sale screen 3)", "3"},
          {"sale 2 starts (sale menu 3)", "3"},
          add_item(4),
          add_item(5),
          {"sale 2 ends (sale screen 3)", "3"},
          {"leaving", std::string("13") + passcode}};
}

// The clean run over a cut's image: a new sale (whatever was left is archived), ended, left.
inline std::vector<Step> clean_run(char passcode) {
  return {{"new sale", "13"}, {"ends", "3"}, {"leaving", std::string("13") + passcode}};
}

// The sales of the cut run, as item numbers: an archived sale holds items of one of them only.
inline std::vector<std::vector<int>> cut_run_sales() {
  return {{1, 2, 3}, {4, 5}};
}

}  // namespace qv::crash
