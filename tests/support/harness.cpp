// Test support: the headless register, golden screens and tone lists.
#include "tests/support/harness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/screens.h"
#include "files/text_rules.h"
#include "inventory/item_line.h"

namespace qv::testing {
namespace fs = std::filesystem;

// Runs the register on scripted keys and compares what it showed or played with golden files. Keys
// go to the backend, run_keys runs the register until it ends or the keys do, and the screen or
// tone list is then turned into text. Both kinds of text go through one comparison, which can also
// rewrite the golden file.
Harness::Harness(std::string_view keys) : backend(keys) {
  // dir is declared before reg, so the folder exists by now and is removed only after the register
  // is destroyed.
  reg.dir = dir.path();
}

bool Harness::run_keys(std::string_view keys, int* status) {
  backend.type(keys);
  try {
    const int s = run(reg);
    if (status) *status = s;
    return true;
  } catch (const con::ScriptExhausted&) {
    // Running out of keys unwinds out of run, so *status keeps whatever the caller had in it.
    return false;
  }
}

namespace {
std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  // A final '\n' adds no row: "a\nb\n" and "a\nb" both give two.
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}
}  // namespace

std::string screen_text(const con::Screen& screen) {
  std::string out;
  for (int row = 1; row <= con::kRows; ++row) {
    std::string text = screen.row_text(row);
    // For "AB  " the last non-blank is at 1 and the cut starts at 2. A blank row gives npos, and
    // npos + 1 wraps to 0, so the whole row goes.
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + '\n';
  }
  return out;
}

namespace {
// Compares `actual` with the golden file line by line, or writes it there when asked to.
::testing::AssertionResult matches_file(const fs::path& file, const std::string& actual,
                                        const char* what, const char* line_name) {
  if (const char* update = std::getenv("QUINTAVO_UPDATE_SCREENS"); update && *update == '1') {
    std::ofstream(file, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure() << "no golden " << what << " " << file << "; got:\n"
                                         << actual;
  std::ostringstream expected_text;
  expected_text << in.rdbuf();
  const auto expected = split_rows(expected_text.str());
  const auto got = split_rows(actual);
  std::ostringstream diff;
  bool same = true;
  // Goes on to the longer side, a missing row counting as empty, so extra rows are reported unless
  // they are empty.
  for (std::size_t row = 0; row < std::max(expected.size(), got.size()); ++row) {
    const std::string e = row < expected.size() ? expected[row] : "";
    const std::string g = row < got.size() ? got[row] : "";
    if (e != g) {
      same = false;
      diff << line_name << " " << row + 1 << "\n  expected: |" << e << "|\n  actual:   |" << g
           << "|\n";
    }
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " differs from " << file << ":\n" << diff.str();
}
}  // namespace

::testing::AssertionResult matches_golden(const con::Screen& screen, std::string_view name) {
  return matches_file(fs::path(QUINTAVO_SCREENS_DIR) / (std::string(name) + ".txt"),
                      screen_text(screen), "screen", "row");
}

std::string tones_text(const Harness& h) {
  std::string out;
  for (const con::Tone& tone : h.speaker.tones()) {
    out += std::to_string(tone.hz) + " " + std::to_string(tone.start_ms) + " " +
           std::to_string(tone.end_ms) + "\n";
  }
  // The clock line makes time after the last tone count too: the same tones with a different
  // ending time do not match.
  return out + "clock " + std::to_string(h.backend.now_ms()) + "\n";
}

::testing::AssertionResult matches_golden_tones(const Harness& h, std::string_view name) {
  return matches_file(fs::path(QUINTAVO_TONES_DIR) / (std::string(name) + ".txt"), tones_text(h),
                      "tone list", "line");
}

}  // namespace qv::testing

namespace qv::testing {

std::string item_text(int number, std::string_view description, long long cents) {
  // As "%s" would print it: up to a NUL.
  return inv::lay_out_item(number, txt::c_text(description).substr(0, inv::kDescription.width()),
                           cents);
}

std::string item_line(int number, std::string_view description, long long cents) {
  return item_text(number, description, cents) + "\r\n";
}

std::string item_file(int count, long long (*cents)(int)) {
  std::string out;
  // The number has three digits, so item 1000 is written 000 while its description keeps the full
  // count. Without a cents function item 7 costs 107.
  for (int n = 1; n <= count; ++n)
    out += item_line(n % 1000, "Item number " + std::to_string(n), cents ? cents(n) : 100 + n);
  return out;
}

}  // namespace qv::testing
