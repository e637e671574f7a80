// Faults and load on the headless register: files that change under it, a stop in the middle
// of a tone, long sales, many lookups, keys typed far ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/screens.h"
#include "tests/support/harness.h"

namespace qv {
namespace {

using con::ScriptExhausted;
using testing::Harness;
using testing::item_file;
using testing::item_line;

using testing::Shop;

TEST(Faults, TheItemFileIsReadAfreshByEachScreen) {
  Shop shop(item_line(1, "Before", 100));
  shop.backend.keep_key_screens = true;
  // Each time the sale menu comes back from a lookup, the item file changes: replaced after
  // the first lookup, removed after the second.
  int menus = 0;
  bool on_menu = false;
  shop.backend.on_present = [&](const con::Screen& screen, std::int64_t) {
    const bool menu = screen.row_text(5).find("1. Quit") != std::string::npos;
    if (menu && !on_menu && ++menus == 2) shop.dir.write("ITEMS.DAT", item_line(1, "After", 200));
    if (menu && !on_menu && menus == 3) std::filesystem::remove(shop.dir.path() / "ITEMS.DAT");
    on_menu = menu;
  };
  int status = -1;
  EXPECT_TRUE(
      shop.run_keys("1"
                    "21\rk"
                    "21\rk"
                    "2",
                    &status));
  EXPECT_EQ(status, 1);  // the third lookup: error 101
  const auto& s = shop.backend.key_screens();
  ASSERT_GE(s.size(), 9u);
  EXPECT_NE(s[4].row_text(13).find("001 Before"), std::string::npos);
  EXPECT_NE(s[8].row_text(13).find("001 After"), std::string::npos);
  EXPECT_NE(
      testing::screen_text(shop.screen()).find("Please refer to error 101 in the documentation"),
      std::string::npos);
}

TEST(Faults, AStopDuringAToneLeavesTheSpeakerSilent) {
  con::RecordingSpeaker speaker;
  testing::ScratchDir dir;
  int status = 0;
  {
    con::HeadlessBackend backend;
    con::Console con(backend, speaker);
    Register reg{con};
    reg.dir = dir.path();
    int at_1020 = 0;
    backend.on_present = [&](const con::Screen&, std::int64_t now) {
      // 1020 ms: one tone of the sweep has ended and the next has begun; stop during it.
      if (now == 1020 && ++at_1020 == 2) throw con::StopRequest{128 + 15};
    };
    try {
      run(reg);
    } catch (const con::StopRequest& stop) {
      status = stop.status;
    }
    EXPECT_TRUE(speaker.sounding());
  }
  EXPECT_EQ(status, 143);
  EXPECT_FALSE(speaker.sounding());
}

// The memory the process holds now, in KiB. AddressSanitizer keeps freed blocks in its
// quarantine instead of handing them out again, so under it the measure is the heap in use.
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
long resident_kib() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
#endif
}

TEST(Load, ASaleOfTenThousandItemsIsExactToTheCent) {
  auto price = [](int n) -> long long { return 1 + (n * 104729LL) % 99999; };
  Shop shop(item_file(10000, price));
  std::string keys = "13";
  std::int64_t expected = 0;
  for (int n = 1; n <= 10000; ++n) {
    keys += "1" + std::to_string(n) + "\rk";
    expected += price(n);
  }
  shop.run_keys(keys + "2");
  EXPECT_EQ(shop.reg.total, expected);
  const std::string journal = shop.dir.read("TEMP.DAT");
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 10000);
  char line[96];
  std::snprintf(line, sizeof line,
                "    Total.............................................%lld.%02lld",
                static_cast<long long>(expected / 100), static_cast<long long>(expected % 100));
  EXPECT_EQ(shop.screen().row_text(25).substr(0, std::strlen(line)), line);
}

TEST(Load, AHundredLookupsInAMillionLineFileKeepMemoryFlat) {
  std::string big;
  big.reserve(65'000'000);
  for (int n = 1; n <= 1'000'000; ++n) big += item_line(n % 1000, "Bulk item", n % 100000);
  Shop shop(big);
  big.clear();
  big.shrink_to_fit();
  std::string keys;
  for (int i = 0; i < 100; ++i) keys += "12" + std::to_string(1'000'000 - i * 9973) + "\rk1";
  shop.run_keys("121\rk1");  // one lookup first, so buffers exist
  const long after_one = resident_kib();
  shop.run_keys(keys +
                "12"
                "1000000\r");
  EXPECT_NE(shop.screen().row_text(13).find("000 Bulk item"), std::string::npos);
  EXPECT_LE(resident_kib() - after_one, 1024);
}

TEST(Load, AThousandKeysTypedAheadAreAllTakenInOrder) {
  Shop shop(item_file(9));
  std::string keys = "13";
  for (int i = 0; i < 1000 / 4; ++i) keys += "1" + std::to_string(1 + i % 9) + "\rk";
  int status = -1;
  EXPECT_TRUE(shop.run_keys(keys + "2k3130", &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shop.backend.keys_left(), 0u);
  std::int64_t expected = 0;
  for (int i = 0; i < 250; ++i) expected += 100 + 1 + i % 9;
  EXPECT_EQ(shop.reg.total, expected);
}

}  // namespace
}  // namespace qv
