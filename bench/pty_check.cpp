// Checks the cashier's clock's eyes before it measures: known byte streams through the terminal
// model give known screens, and the register run in the pty driver shows its golden screens
// (tests/screens), in UTF-8 and, under LANG=C, in the terminal's line-drawing set.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/pty.h"
#include "bench/scratch.h"

namespace {

using bench::VtScreen;

int failures = 0;

void check(bool ok, const std::string& what, const std::string& detail = "") {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "pty_check: FAILED: %s\n%s", what.c_str(), detail.c_str());
}

struct Shown {
  int row, col;
  std::string text;
};

struct Case {
  const char* name;
  std::vector<std::string> chunks;  // fed one after another, as separate reads
  std::vector<Shown> shown;
  int cursor_row, cursor_col;
};

// clang-format off
const Case kCases[] = {
    {"cursor address, then text", {"\033[3;5Hab"}, {{3, 5, "ab"}}, 3, 7},
    {"UTF-8 split across reads", {"\033[H\xE2\x95", "\x90x"}, {{1, 1, "═x "}}, 1, 3},
    {"line-drawing set and back", {"\033[H\033(0lqkx\033(Bq"}, {{1, 1, "┌─┐│q"}}, 1, 6},
    {"repeat the last character", {"\033[Hab\033[3b"}, {{1, 1, "abbbb "}}, 1, 6},
    {"erase to the end of the line", {"\033[Habcdef\033[1;3H\033[K"}, {{1, 1, "ab    "}}, 1, 3},
    {"erase characters", {"\033[Habcdef\033[1;2H\033[2X"}, {{1, 1, "a  def"}}, 1, 2},
    {"clear the screen", {"\033[Hx\033[5;5Hy\033[2J"}, {{1, 1, "  "}, {5, 1, "      "}}, 5, 6},
    {"wrap at the last column", {"\033[1;79Habc"}, {{1, 79, "ab"}, {2, 1, "c "}}, 2, 2},
    {"scroll inside a region", {"\033[5;1Hz\033[H1\r\n2\r\n3\033[1;3r\033[3;1H\n"},
     {{1, 1, "2 "}, {2, 1, "3 "}, {3, 1, "  "}, {5, 1, "z"}}, 3, 1},
    {"the alternate screen kept apart", {"\033[Hmain\033[?1049h\033[Halt\033[?1049l"},
     {{1, 1, "main"}}, 1, 5},
    {"attributes and queries leave the cells", {"\033[H\033[1;7mA\033[0m\033[c\033[6nB"},
     {{1, 1, "AB "}}, 1, 3},
};
// clang-format on

void check_cases() {
  for (const Case& c : kCases) {
    VtScreen s;
    for (const std::string& chunk : c.chunks) s.feed(chunk);
    for (const Shown& want : c.shown)
      check(s.shows(want.row, want.text, want.col), c.name,
            "  row " + std::to_string(want.row) + " should show '" + want.text + "' at column " +
                std::to_string(want.col) + "; it reads '" + s.row(want.row) + "'\n");
    check(s.cursor_row() == c.cursor_row && s.cursor_col() == c.cursor_col,
          std::string(c.name) + ": the cursor",
          "  at " + std::to_string(s.cursor_row()) + "," + std::to_string(s.cursor_col()) +
              ", should be at " + std::to_string(c.cursor_row) + "," +
              std::to_string(c.cursor_col) + "\n");
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The golden screen with its double-line box drawn as a terminal without UTF-8 draws it.
std::string in_line_drawing(std::string text) {
  const std::pair<const char*, const char*> kBox[] = {{"╔", "┌"}, {"╗", "┐"}, {"╚", "└"},
                                                      {"╝", "┘"}, {"═", "─"}, {"║", "│"}};
  for (const auto& [from, to] : kBox)
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;)
      text.replace(at, std::string(from).size(), to);
  return text;
}

std::string difference(const std::string& want, const std::string& got) {
  return "  expected:\n" + want + "  shown:\n" + got;
}

bool main_menu(const VtScreen& s) {
  return s.shows(19, "Selection:", 13);
}

// Power-up to the main menu, the exit lock with the passcode, the farewell and the end.
void check_register(const std::string& lang, bool utf8) {
  bench::Scratch scratch;
  std::filesystem::copy_file(QV_DEMO_ITEMS, scratch.dir() / "ITEMS.DAT");
  bench::Pty pty(bench::Command{QV_REGISTER, {}, scratch.dir(), lang});
  const std::string screens = QV_SCREENS;
  auto golden = [&](const char* name) {
    const std::string text = read_text(screens + "/" + name + ".txt");
    return utf8 ? text : in_line_drawing(text);
  };
  const std::string where = " (LANG=" + lang + ")";
  pty.until("the main menu", main_menu);
  pty.settle();
  check(pty.screen().dump() == golden("main_menu"), "the main menu" + where,
        difference(golden("main_menu"), pty.screen().dump()));
  check(pty.screen().cursor_row() == 19 && pty.screen().cursor_col() == 24,
        "the cursor after Selection:" + where);
  pty.send("3");
  pty.until("the whole prompt", [](const VtScreen& s) { return s.cursor_col() == 20; });
  pty.send("0");
  pty.wait_end();
  check(pty.status() == 0, "the register's exit status" + where);
  std::string last = pty.screen().dump();
  check(last == golden("exiting"), "the farewell screen" + where,
        difference(golden("exiting"), last));
}

}  // namespace

int main() {
  try {
    check_cases();
    check_register("C.UTF-8", true);
    check_register("C", false);
  } catch (const std::exception& e) {
    check(false, e.what(), "\n");
  }
  if (failures == 0) std::printf("pty_check: the terminal model and the pty driver are sound\n");
  return failures == 0 ? 0 : 1;
}
