// The sale total over random journals and chosen ones against the same total worked out the
// plain way (tests/support/plain_total.h): same cells, same cursor, same total.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "console/border.h"
#include "inventory/convert.h"
#include "inventory/journal.h"
#include "sale/screens.h"
#include "tests/support/harness.h"
#include "tests/support/plain_screen.h"
#include "tests/support/plain_total.h"

namespace qv {
namespace {

using testing::Harness;
using testing::PlainScreen;

class Random {
 public:
  explicit Random(unsigned seed) : rng_(seed) {}
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool one_in(int n) { return pick(1, n) == 1; }
  std::string bytes(int n, int lo = 0, int hi = 255) {
    std::string t;
    while (n-- > 0) {
      int b = pick(lo, hi);
      t += static_cast<char>(b == 26 ? 'z' : b);  // a Ctrl-Z only where a journal asks for one
    }
    return t;
  }
  std::string digits(int n) { return bytes(n, '0', '9'); }

 private:
  std::mt19937 rng_;
};

// A journal as add item leaves it, and as hands and accidents may: well-formed records, short
// lines, long price fields and long lines, control codes and NUL bytes, bare line feeds,
// records run together, no final line end, a Ctrl-Z with bytes after it; and sometimes enough
// records that the rows scroll the whole screen many times over.
std::string random_journal(Random& r) {
  const int kinds[] = {0, r.pick(1, 13), r.pick(14, 40), r.pick(200, 1500)};
  const int records = kinds[r.pick(0, 3)];
  // Mostly well-formed, so long runs of plain rows come too.
  const int odd_kinds = r.one_in(3) ? 60 : 9;
  std::string j;
  for (int n = 1; n <= records; ++n) {
    std::string line;
    switch (r.pick(0, odd_kinds)) {
      case 0:  // a short line
        line = r.bytes(r.pick(0, 60), 32, 126);
        break;
      case 1: {  // a long price field, beyond the range of cents now and then
        std::string price =
            std::string(static_cast<std::size_t>(r.pick(5, 20)), '0') + r.digits(r.pick(1, 5));
        if (r.one_in(odd_kinds)) price = r.digits(r.pick(10, 25));
        if (r.one_in(4)) price.insert(static_cast<std::size_t>(r.pick(0, 5)), ".");
        if (r.one_in(4)) price += "e" + r.digits(1);
        if (r.one_in(3)) price = "-" + price;
        line = r.bytes(inv::kPrice.index(), 32, 126) + price;
        break;
      }
      case 2:  // a long line
        line = r.bytes(r.pick(150, 300), 32, 126);
        break;
      case 3:  // anything: control codes, carriage returns, NULs, high bytes
        line = r.bytes(r.pick(0, 120), 0, 255);
        for (char& c : line)
          if (c == '\n') c = '\0';
        break;
      default: {  // a well-formed record
        line = testing::item_text(
            n % 1000, r.bytes(r.pick(0, static_cast<int>(inv::kDescription.width())), 32, 126),
            r.one_in(3) ? r.pick(0, 999'999'999) : r.pick(0, 9999));
        break;
      }
    }
    j += line;
    const int end = r.pick(0, odd_kinds);
    if (end == 0) continue;  // runs into the next record
    j += end <= 2 ? "\n" : "\r\n";
  }
  if (r.one_in(8))
    j.insert(static_cast<std::size_t>(r.pick(0, static_cast<int>(j.size()))), "\x1a");
  return j;
}

// Whatever an earlier screen left: any bytes, and on odd seeds a full bottom row.
void leave_something(con::Console& con, unsigned seed) {
  Random r(seed);
  con.print(r.bytes(r.pick(0, 3000)));
  if (seed % 2) {
    con.gotoxy(1, 25);
    con.print(std::string(79, '#'));
  }
  con.gotoxy(r.pick(1, 80), r.pick(1, 25));
}

// Shows the total over `journal` on a screen that held whatever `seed` left, and the same the
// plain way: same total, same cells, same cursor.
::testing::AssertionResult same_as_the_plain_way(const std::string& journal, unsigned seed) {
  Harness h("k");
  h.dir.write("TEMP.DAT", journal);
  leave_something(h.con, seed);
  done(h.reg);

  Harness plain_host;
  leave_something(plain_host.con, seed);
  plain_host.con.window(1, 7, 80, 25);
  con::border(plain_host.con, 1, 4, 79, 20);
  PlainScreen plain(plain_host.screen());
  auto file = inv::DosFile::open(inv::journal_path(h.reg.dir));
  const std::int64_t total = testing::plain_total(plain, *file);

  if (h.reg.total != total)
    return ::testing::AssertionFailure() << "total " << h.reg.total << ", the plain way " << total;
  if (!plain.same_as(h.backend.shown()))
    return ::testing::AssertionFailure() << journal.size() << " bytes of journal, shown:\n"
                                         << testing::screen_text(h.backend.shown());
  return ::testing::AssertionSuccess();
}

std::string records(int from, int to, std::string_view after = "") {
  std::string j;
  for (int n = from; n <= to; ++n)
    j += testing::item_line(n, "Item " + std::to_string(n) + std::string(after), n);
  return j;
}

TEST(TotalRows, MatchThePlainWay) {
  const struct {
    const char* name;
    std::string journal;
  } cases[] = {
      {"empty", ""},
      {"14 rows: the box full", records(1, 14)},
      {"24 rows: the first reach the foot of the screen", records(1, 24)},
      {"60 rows", records(1, 60)},
      {"a run of plain rows ended by a tab",
       records(1, 50) + records(51, 51, "\t") + records(52, 53)},
      {"a run of 24 after a short line", records(1, 30) + "031 Short\r\n" + records(32, 55)},
      {"a run of 25 after a backspace", records(1, 30) + records(31, 31, "\b") + records(32, 56)},
      {"a long total line, which wraps", records(1, 40) +
                                             testing::item_line(41, "Dear", 999999999) +
                                             testing::item_line(42, "Dearer", 999999999)},
      {"a record of a NUL alone", records(1, 2) + std::string("\0\r\n", 3) + records(4, 5)},
      {"a NUL in a description",
       records(1, 40) + records(41, 41, std::string("\0x", 2)) + records(42, 70)},
  };
  for (const auto& c : cases)
    for (unsigned seed : {0u, 1u}) EXPECT_TRUE(same_as_the_plain_way(c.journal, seed)) << c.name;
}

TEST(TotalRows, MatchThePlainWayOverRandomJournals) {
  Random r(16);
  for (int round = 0; round < 300; ++round) {
    const std::string journal = random_journal(r);
    ASSERT_TRUE(same_as_the_plain_way(journal, static_cast<unsigned>(r.pick(0, 1 << 30))))
        << "round " << round;
  }
}

// The total's one read per record gives the three pieces read_journal_record gives, and ends
// the journal at the same record.
TEST(TotalRows, OneReadPerRecordTakesTheThreePieces) {
  Random r(1600);
  testing::ScratchDir dir;
  for (int round = 0; round < 300; ++round) {
    dir.write("TEMP.DAT", random_journal(r));
    auto pieces = inv::DosFile::open(dir.path() / "TEMP.DAT");
    auto whole = inv::DosFile::open(dir.path() / "TEMP.DAT");
    inv::JournalRecord record;
    for (int n = 1;; ++n) {
      auto expected = inv::read_journal_record(*pieces);
      const bool got = inv::read_journal_record(*whole, record);
      ASSERT_EQ(got, expected.has_value()) << "round " << round << ", record " << n;
      ASSERT_EQ(whole->eof(), pieces->eof()) << "round " << round << ", record " << n;
      if (!got) break;
      EXPECT_EQ(record.nlu(), expected->text[0]) << "round " << round << ", record " << n;
      EXPECT_EQ(record.name(), expected->text[1]) << "round " << round << ", record " << n;
      EXPECT_EQ(record.money(), expected->text[2]) << "round " << round << ", record " << n;
    }
  }
}

}  // namespace
}  // namespace qv
