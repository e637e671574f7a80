// A register on the headless host, in a scratch folder of its own; golden screens and tones.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/headless.h"
#include "core/register.h"
#include "gtest/gtest.h"
#include "inventory/journal.h"
#include "tests/support/files.h"

namespace qv::testing {

struct Harness {
  explicit Harness(std::string_view keys = {});

  ScratchDir dir;
  con::HeadlessBackend backend;
  con::RecordingSpeaker speaker;
  con::Console con{backend, speaker};
  Register reg{con};

  const con::Screen& screen() const { return con.screen(); }

  // Runs the register from the main menu on `keys` (typed after any already given): true when
  // it ended, with its status, false when it was left waiting for a key. A second call starts
  // at the main menu again.
  bool run_keys(std::string_view keys, int* status = nullptr);
};

// A register whose power-up has played, on a folder holding `items` as ITEMS.DAT.
struct Shop : Harness {
  explicit Shop(std::string_view items) {
    dir.write(inv::kItemFile, items);
    reg.u = 11;
  }
  std::string journal() const { return dir.read(inv::kJournalFile); }
};

// The screen's rows as UTF-8 text with trailing blanks cut, one '\n' after each.
std::string screen_text(const con::Screen& screen);

// Compares the screen with tests/screens/NAME.txt, every cell, and reports differing rows.
// With QUINTAVO_UPDATE_SCREENS=1 in the environment the file is written instead.
::testing::AssertionResult matches_golden(const con::Screen& screen, std::string_view name);

// The tones the harness's register played, one a line ("hz from to", in ms), and its clock.
std::string tones_text(const Harness& h);
// Compares them with tests/tones/NAME.txt and reports differing lines; written instead, like
// the screens, with QUINTAVO_UPDATE_SCREENS=1.
::testing::AssertionResult matches_golden_tones(const Harness& h, std::string_view name);

}  // namespace qv::testing

namespace qv::testing {

// A well-formed item line without its line end: the number with leading zeros, a description
// cut to its width, the price in cents, laid out by inv::lay_out_item.
std::string item_text(int number, std::string_view description, long long cents);

// The same line ending in CR LF.
std::string item_line(int number, std::string_view description, long long cents);

// An item file of `count` well-formed lines; item N costs `cents(N)`.
std::string item_file(int count, long long (*cents)(int) = nullptr);

}  // namespace qv::testing
