// The register with a printer that never reads: the same screens, the same tones at the same
// moments of the virtual clock as with no printer, and the receipt kept for later.
#include <gtest/gtest.h>

#include "printer/counter.h"
#include "printer/pending.h"
#include "tests/printer/escpos_decoder.h"
#include "tests/printer/stand_in.h"
#include "tests/support/harness.h"

namespace prn {
namespace {

using namespace std::chrono_literals;

const std::string kItems = qv::testing::item_line(1, "Whole milk, 1 gallon", 389) +
                           qv::testing::item_line(2, "Large brown eggs, dozen", 459);
// A sale of two items, its total, the sale's end, a second sale ended without its total, and
// the way out through the exit lock.
constexpr char kKeys[] =
    "13"
    "11\rk"
    "12\rk"
    "2k"
    "3"
    "3"
    "11\rk"
    "3"
    "1"
    "30";

struct Seen {
  std::string screen, tones;
  int status = -1;
};

Seen run(qv::CounterDevices* devices) {
  qv::testing::Shop shop(kItems);
  shop.reg.devices = devices;
  Seen r;
  EXPECT_TRUE(shop.run_keys(kKeys, &r.status));
  r.screen = qv::testing::screen_text(shop.screen());
  r.tones = qv::testing::tones_text(shop);
  return r;
}

TEST(PrinterScreens, ANeverReadingPrinterChangesNoScreenAndNoTone) {
  const Seen plain = run(nullptr);

  testing::NetPrinter printer;
  printer.set_mode(testing::NetPrinter::Mode::stops_reading);
  qv::testing::Shop shop(kItems);
  Settings settings;
  std::string why;
  ASSERT_TRUE(parse_target(printer.target(), settings.printer, why));
  settings.drawer = true;
  // A receipt larger than the printer's buffer, so that it is not taken in whole however late
  // the sender gets to it.
  settings.header.assign(400, "Corvantis Inc.");
  Seen with;
  {
    Counter counter(shop.dir.path(), settings);
    shop.reg.devices = &counter;
    EXPECT_TRUE(shop.run_keys(kKeys, &with.status));
    with.screen = qv::testing::screen_text(shop.screen());
    with.tones = qv::testing::tones_text(shop);
  }
  EXPECT_EQ(with.status, plain.status);
  EXPECT_EQ(with.screen, plain.screen);
  EXPECT_EQ(with.tones, plain.tones);
  Pending pending;
  std::int64_t kept = -1;
  ASSERT_TRUE(pending.open(shop.dir.path(), why) && pending.count(kept)) << why;
  EXPECT_EQ(kept, 1);  // the totalled sale's; the other was not paid
}

}  // namespace
}  // namespace prn
