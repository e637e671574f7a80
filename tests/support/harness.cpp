// Test support: scratch folders, the headless register, golden screens.
#include "tests/support/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/screens.h"

namespace qv::testing {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "quintavo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ScratchDir::exists(std::string_view name) const {
  std::error_code ec;
  return fs::symlink_status(path_ / name, ec).type() != fs::file_type::not_found;
}

Harness::Harness(std::string_view keys) : backend(keys) {
  reg.dir = dir.path();
}

bool Harness::run_keys(std::string_view keys, int* status) {
  backend.type(keys);
  try {
    const int s = run(reg);
    if (status) *status = s;
    return true;
  } catch (const con::ScriptExhausted&) {
    return false;
  }
}

namespace {
std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}
}  // namespace

std::string screen_text(const con::Screen& screen) {
  std::string out;
  for (int row = 1; row <= con::kRows; ++row) {
    std::string text = screen.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + '\n';
  }
  return out;
}

::testing::AssertionResult matches_golden(const con::Screen& screen, std::string_view name) {
  const fs::path file = fs::path(QUINTAVO_SCREENS_DIR) / (std::string(name) + ".txt");
  const std::string actual = screen_text(screen);
  if (const char* update = std::getenv("QUINTAVO_UPDATE_SCREENS"); update && *update == '1') {
    std::ofstream(file, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure() << "no golden screen " << file << "; got:\n" << actual;
  std::ostringstream expected_text;
  expected_text << in.rdbuf();
  const auto expected = split_rows(expected_text.str());
  const auto got = split_rows(actual);
  std::ostringstream diff;
  bool same = true;
  for (std::size_t row = 0; row < 25; ++row) {
    const std::string e = row < expected.size() ? expected[row] : "";
    const std::string g = row < got.size() ? got[row] : "";
    if (e != g) {
      same = false;
      diff << "row " << row + 1 << "\n  expected: |" << e << "|\n  actual:   |" << g << "|\n";
    }
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs from " << file << ":\n" << diff.str();
}

}  // namespace qv::testing

namespace qv::testing {

std::string item_line(int number, std::string_view description, long long cents) {
  char line[80];
  std::snprintf(line, sizeof line, "%03d %-49.49s %9lld\r\n", number,
                std::string(description).c_str(), cents);
  return line;
}

std::string item_file(int count, long long (*cents)(int)) {
  std::string out;
  for (int n = 1; n <= count; ++n)
    out += item_line(n % 1000, "Item number " + std::to_string(n), cents ? cents(n) : 100 + n);
  return out;
}

}  // namespace qv::testing
