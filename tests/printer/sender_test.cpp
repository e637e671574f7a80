// The sender against printers that misbehave: a network printer stand-in on 127.0.0.1 and
// device stand-ins (a FIFO read late, a pseudo-terminal). What is checked is what reached the
// paper, in what order and how often, and what stayed pending on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "archive/archive.h"
#include "inventory/journal.h"
#include "printer/counter.h"
#include "printer/link.h"
#include "printer/pending.h"
#include "printer/receipt_command.h"
#include "tests/printer/escpos_decoder.h"
#include "tests/printer/stand_in.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"
#include "tests/tools/sales_fixture.h"

namespace prn {
namespace {

namespace fs = std::filesystem;
using testing::decode;
using testing::NetPrinter;
using namespace std::chrono_literals;

// A lane's folder whose archive holds sales 1..n, sale k of `items(k)` items, all totalled.
struct Lane {
  qv::testing::ScratchDir dir;
  // The instant of the next sale's last item, Unix seconds, as its journal's time says it, each
  // sale a second after the one before; 0: when the file system stamps the journal.
  std::int64_t at = 0;
  // Item i is named `name` and i (code page 437, as the item file holds it).
  void sell(int items, bool totalled = true, const std::string& name = "Item ") {
    std::string journal;
    for (int i = 1; i <= items; ++i)
      journal += qv::testing::item_line(i, name + std::to_string(i), 100 * i);
    dir.write(inv::kJournalFile, journal);
    if (at != 0) {
      const timespec times[2] = {{at, 0}, {at, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() / inv::kJournalFile).c_str(), times, 0), 0);
      ++at;
    }
    arc::Options o;
    o.total_shown = totalled;
    ASSERT_EQ(arc::archive_journal(dir.path(), o).outcome, arc::Result::Outcome::archived);
    fs::remove(dir.path() / inv::kJournalFile);
  }
  PendingReceipt oldest() {
    Pending p;
    std::string why;
    PendingReceipt r;
    bool any = false;
    if (p.open(dir.path(), why)) p.oldest(r, any);
    return r;
  }
  std::int64_t pending() {
    Pending p;
    std::string why;
    std::int64_t n = -1;
    if (p.open(dir.path(), why)) p.count(n);
    return n;
  }
};

Patience quick() {
  Patience p;
  p.open = 500ms;
  p.receipt = 500ms;
  p.retry = 20ms;
  return p;
}

Settings at(const std::string& printer, bool drawer = false) {
  Settings s;
  std::string why;
  EXPECT_TRUE(parse_target(printer, s.printer, why)) << why;
  s.drawer = drawer;
  s.header = {"Corvantis Inc."};
  return s;
}

// The receipts on the paper, each as its "Sale N" line and whether it says it is a copy.
std::vector<std::string> receipts(const std::string& bytes) {
  std::vector<std::string> out;
  std::string current;
  const testing::Paper p = decode(bytes);
  for (const std::string& line : p.lines) {
    if (line.find("Sale ") != std::string::npos) current = line.substr(line.find("Sale "));
    if (line.find("*** COPY ***") != std::string::npos) current += " copy";
    if (line.rfind("TOTAL", 0) == 0) out.push_back(current);
  }
  return out;
}

std::size_t cuts(const std::string& bytes) {
  const auto c = decode(bytes).commands;
  return static_cast<std::size_t>(std::count(c.begin(), c.end(), "cut 1"));
}

// Waits until `done` holds, up to a ceiling that only a fault reaches however busy the machine;
// a failure names what it waited for.
template <typename Done>
::testing::AssertionResult wait_until(Done done, const std::string& what) {
  constexpr auto kCeiling = 60s;
  const auto until = std::chrono::steady_clock::now() + kCeiling;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << "waited " << kCeiling.count() << " s for " << what;
    std::this_thread::sleep_for(5ms);
  }
  return ::testing::AssertionSuccess();
}

// What a device stand-in's non-blocking `fd` gives until a cut comes (or the ceiling, which
// only a broken sender reaches).
std::string read_until_a_cut(int fd) {
  std::string got;
  EXPECT_TRUE(wait_until(
      [&] {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        return cuts(got) > 0;
      },
      "a cut on the device"))
      << got.size() << " bytes came";
  return got;
}

TEST(Sender, DrawerAtTheTotalReceiptAtTheEnd) {
  Lane lane;
  lane.sell(3);
  NetPrinter printer;
  {
    Counter counter(lane.dir.path(), at(printer.target(), true), quick());
    counter.total_shown();
    ASSERT_TRUE(printer.wait_for([](const std::string& b) { return !decode(b).commands.empty(); }));
    counter.sale_ended(1, true);
    ASSERT_TRUE(printer.wait_for([](const std::string& b) { return cuts(b) == 1; }));
  }
  const testing::Paper paper = decode(printer.received());
  EXPECT_TRUE(paper.unknown.empty());
  EXPECT_EQ(paper.commands.front(), "pulse 0 25 250");
  EXPECT_EQ(receipts(printer.received()), std::vector<std::string>{"Sale 1"});
  EXPECT_EQ(lane.pending(), 0);
}

TEST(Sender, NothingForASaleNotTotalledOrNotArchived) {
  Lane lane;
  lane.sell(1, false);
  lane.sell(2);
  NetPrinter printer;
  Counter counter(lane.dir.path(), at(printer.target()), quick());
  counter.sale_ended(1, false);
  counter.sale_ended(0, true);
  counter.sale_ended(2, true);
  // First in, first printed: had either come before, it would be on the paper first.
  ASSERT_TRUE(printer.wait_for([](const std::string& b) { return cuts(b) == 1; }));
  EXPECT_EQ(receipts(printer.received()), std::vector<std::string>{"Sale 2"});
}

TEST(Sender, PrinterOffThenBackPrintsEachOnceOldestFirst) {
  Lane lane;
  for (int i = 0; i < 3; ++i) lane.sell(2);
  NetPrinter printer;
  printer.off();
  {
    Counter counter(lane.dir.path(), at(printer.target(), true), quick());
    counter.sale_ended(1, true);
    counter.total_shown();  // the drawer is not opened late, when the printer comes back
    counter.sale_ended(2, true);
  }  // quit: the two receipts are on disk
  EXPECT_EQ(lane.pending(), 2);
  const std::int64_t now = std::time(nullptr);
  EXPECT_EQ(
      printer_notes(lane.dir.path(), now - 3600, now + 3600),
      (std::vector<std::string>{"Receipts not yet printed: 2 (the oldest for sale 1)",
                                "Drawer opened at the total: 0 (1 not, the printer unreached)"}));
  EXPECT_EQ(printer_notes(lane.dir.path(), now + 3600, now + 7200),
            std::vector<std::string>{"Receipts not yet printed: 2 (the oldest for sale 1)"});
  printer.on();
  {
    Counter counter(lane.dir.path(), at(printer.target()), quick());
    counter.sale_ended(3, true);
    ASSERT_TRUE(printer.wait_for([](const std::string& b) { return cuts(b) == 3; }));
  }
  EXPECT_EQ(receipts(printer.received()), (std::vector<std::string>{"Sale 1", "Sale 2", "Sale 3"}));
  const auto commands = decode(printer.received()).commands;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "pulse 0 25 250"), 0);
  EXPECT_EQ(lane.pending(), 0);
  EXPECT_EQ(
      printer_notes(lane.dir.path(), now - 3600, now + 3600),
      std::vector<std::string>{"Drawer opened at the total: 0 (1 not, the printer unreached)"});
  EXPECT_TRUE(printer_notes(qv::testing::ScratchDir().path(), 0, now).empty());  // no printer
}

// Quit at once after the sales: each handed over is on disk, however far the sender had got
// with the one before (keeping it, or opening the drawer for it).
TEST(Sender, AStopKeepsEverySaleHandedOver) {
  constexpr int kSales = 20;
  Lane lane;
  for (int i = 0; i < kSales; ++i) lane.sell(1);
  NetPrinter printer;
  printer.off();
  {
    Counter counter(lane.dir.path(), at(printer.target(), true), quick());
    for (int i = 1; i <= kSales; ++i) {
      // Each handed over once the sender has kept the one before and is busy with its drawer.
      counter.sale_ended(i, true);
      if (i < kSales) {
        ASSERT_TRUE(wait_until([&] { return lane.pending() == i; }, "the sale kept")) << i;
        counter.total_shown();
      }
    }
  }
  EXPECT_EQ(lane.pending(), kSales);
}

// The sales' instants and the runs' are the test's own, from one clock: the file system stamps a
// journal from the kernel's, which a faked clock (libfaketime) does not move.
TEST(Sender, ARunKilledBeforeItKeptASaleHasItTakenInNextTime) {
  const std::int64_t now = std::time(nullptr);
  const struct {
    const char* name;
    bool clean;                      // the run before ended cleanly
    std::int64_t started;            // and began then
    std::vector<std::string> paper;  // the new run hands over sale 4 unless it took it in
  } cases[] = {
      {"killed: its totalled sales after sale 1 taken in", false, now - 60, {"Sale 2", "Sale 4"}},
      {"ended cleanly: nothing was lost", true, now - 60, {"Sale 4"}},
      {"killed, but the sales are older than it", false, now + 3600, {"Sale 4"}},
  };
  for (const auto& c : cases) {
    Lane lane;
    lane.at = now - 30;  // the sales after a run begun at now - 60, before one at now + 3600
    {
      Pending p;
      std::string why;
      Pending::Run previous;
      PendingReceipt first;
      bool any = false;
      ASSERT_TRUE(p.open(lane.dir.path(), why) && p.start_run(c.started, previous) &&
                  p.add(1, false) && p.oldest(first, any) && p.printed(first.id))
          << why;
      if (c.clean) p.end_run();
    }
    lane.sell(1);         // 1: handed over and printed
    lane.sell(1);         // 2: ended, killed before it was kept
    lane.sell(1, false);  // 3: not totalled
    lane.sell(1);         // 4
    NetPrinter printer;
    {
      Counter counter(lane.dir.path(), at(printer.target()), quick());
      if (c.paper.size() == 1) counter.sale_ended(4, true);
      ASSERT_TRUE(printer.wait_for([&](const std::string& b) { return cuts(b) == c.paper.size(); }))
          << c.name;
      ASSERT_TRUE(wait_until([&] { return lane.pending() == 0; }, "no receipt left pending"))
          << c.name;
    }
    ASSERT_TRUE(
        wait_until([&] { return printer.drained(); }, "the printer to read every connection"))
        << c.name;
    EXPECT_EQ(receipts(printer.received()), c.paper) << c.name;
  }
}

TEST(Sender, CutOffInMidReceiptIsSentAgainWholeAsACopyOnce) {
  const struct {
    const char* name;
    NetPrinter::Mode mode;
    const char* paper;
  } cases[] = {
      {"the printer resets the connection", NetPrinter::Mode::resets, "Sale 1 copy"},
      {"the printer stops reading", NetPrinter::Mode::stops_reading, "Sale 1 copy"},
      {"the printer reads slowly: never stalled, never cut off", NetPrinter::Mode::reads_slowly,
       "Sale 1"},
  };
  for (const auto& c : cases) {
    Lane lane;
    lane.sell(500);  // more than the printer's buffer holds
    NetPrinter printer;
    printer.set_mode(c.mode);
    printer.reset_after(300);
    {
      // A printer that reads slowly is never judged stalled, however busy the machine: it is
      // given the register's own patience, not the quick one of the cases that must give up.
      Patience patience = quick();
      if (c.mode == NetPrinter::Mode::reads_slowly) patience.receipt = Patience{}.receipt * 4;
      Counter counter(lane.dir.path(), at(printer.target()), patience);
      counter.sale_ended(1, true);
      if (c.mode == NetPrinter::Mode::stops_reading) {
        ASSERT_TRUE(wait_until([&] { return lane.oldest().copy; },
                               "the receipt given up once, to be sent again as a copy"));
        printer.set_mode(NetPrinter::Mode::reads);
      }
      // Read 16 bytes at a time, the receipt takes seconds; on a busy machine many more.
      const auto bound = c.mode == NetPrinter::Mode::reads_slowly ? 240s : 30s;
      ASSERT_TRUE(printer.wait_for([](const std::string& b) { return cuts(b) == 1; }, bound))
          << c.name;
      ASSERT_TRUE(
          wait_until([&] { return lane.pending() == 0; }, "the receipt taken off once printed"))
          << c.name;
    }
    // The sender stopped, its connections closed: all it ever sent, a retry too, is on the paper
    // once the printer has read each of them to its end.
    ASSERT_TRUE(
        wait_until([&] { return printer.drained(); }, "the printer to read every connection"))
        << c.name;
    EXPECT_EQ(receipts(printer.received()), std::vector<std::string>{c.paper}) << c.name;
    const testing::Paper paper = decode(printer.received());
    EXPECT_EQ(paper.lines.back().substr(0, 5), "TOTAL") << c.name;
  }
}

TEST(Sender, PaperOutOrCoverOpenKeepsTheReceiptPending) {
  for (const unsigned char trouble : {0x16 /* cover open */, 0x32 /* paper end */}) {
    Lane lane;
    lane.sell(1);
    NetPrinter printer;
    printer.answer(trouble);
    Counter counter(lane.dir.path(), at(printer.target()), quick());
    counter.sale_ended(1, true);
    ASSERT_TRUE(printer.wait_for([](const std::string& b) {
      return decode(b).commands.size() >= 2;  // asked, and asked again after the retry pause
    }));
    EXPECT_EQ(cuts(printer.received()), 0u);
    EXPECT_EQ(lane.pending(), 1);
    printer.answer(0x12);  // fixed
    ASSERT_TRUE(printer.wait_for([](const std::string& b) { return cuts(b) == 1; }));
    EXPECT_EQ(receipts(printer.received()), std::vector<std::string>{"Sale 1"});
  }
}

TEST(Sender, UnreachablePrintersKeepTheReceiptPending) {
  Lane lane;
  lane.sell(1);
  fs::create_directory(lane.dir.path() / "folder");
  const fs::path paper = lane.dir.path() / "paper";
  std::ofstream(paper).flush();
  fs::create_symlink(paper, lane.dir.path() / "link");
  mkfifo((lane.dir.path() / "fifo").c_str(), 0600);
  NetPrinter refused;
  refused.off();
  for (const std::string& printer :
       {std::string("tcp://printer.invalid:9100"), refused.target(),
        (lane.dir.path() / "folder").string(), (lane.dir.path() / "link").string(),
        (lane.dir.path() / "fifo").string(), (lane.dir.path() / "missing").string()}) {
    {
      Counter counter(lane.dir.path(), at(printer), quick());
      counter.sale_ended(1, true);
      ASSERT_TRUE(wait_until([&] { return lane.pending() == 1; }, "the receipt kept")) << printer;
      // Every pass that ends from now on has tried the printer with the receipt kept.
      const std::uint64_t kept = counter.passes();
      ASSERT_TRUE(wait_until([&] { return counter.passes() >= kept + 3; }, "three tries"))
          << printer;
    }
    EXPECT_EQ(lane.pending(), 1) << printer;
    EXPECT_EQ(fs::file_size(paper), 0u) << printer;
    EXPECT_FALSE(fs::exists(lane.dir.path() / "missing")) << printer;
    Pending p;
    std::string why;
    PendingReceipt r;
    bool any = false;
    ASSERT_TRUE(p.open(lane.dir.path(), why) && p.oldest(r, any) && any && p.printed(r.id));
  }
}

// Stopped while a name is looked up, the link leaves the lookup to end on its own: the sanitizer
// build's leak check judges what is left at exit (a lookup freed and one still held look alike).
TEST(Sender, ALookupLeftAtAStopIsNotLeaked) {
  Target target;
  std::string why;
  ASSERT_TRUE(parse_target("tcp://localhost:9", target, why)) << why;
  std::atomic<bool> stop{true};
  Link stopped(&stop);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(stopped.open(target, Clock::now() + 1s, why));
  // Once they have ended, the next lookup begun frees them all.
  ASSERT_TRUE(
      wait_until([] { return lookups_given_up_running() == 0; }, "the lookups given up to end"));
  Link next;
  next.open(target, Clock::now() + 1s, why);
  EXPECT_EQ(lookups_given_up(), 0u) << "the ended lookups were not freed";
}

TEST(Sender, AFifoReadLate) {
  Lane lane;
  lane.sell(2);
  const fs::path fifo = lane.dir.path() / "lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Counter counter(lane.dir.path(), at(fifo.string()), quick());
  counter.sale_ended(1, true);
  ASSERT_TRUE(wait_until([&] { return lane.pending() == 1; }, "the receipt kept"));
  // A pass that ends from now on has tried the FIFO with the receipt kept: nobody reads, it waits.
  const std::uint64_t kept = counter.passes();
  ASSERT_TRUE(wait_until([&] { return counter.passes() > kept; }, "a try at the FIFO"));
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string got = read_until_a_cut(reader);
  close(reader);
  EXPECT_EQ(receipts(got), std::vector<std::string>{"Sale 1"});
}

TEST(Sender, APseudoTerminalGetsTheBytesRaw) {
  Lane lane;
  lane.sell(3);
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0) << "no pseudo-terminals here";
  close(slave);  // the sender opens it by its name
  fcntl(master, F_SETFL, O_NONBLOCK);
  Counter counter(lane.dir.path(), at(name, true), quick());
  counter.total_shown();
  counter.sale_ended(1, true);
  const std::string got = read_until_a_cut(master);
  close(master);
  EXPECT_EQ(got.find("\r\n"), std::string::npos);  // no line discipline in between
  const testing::Paper paper = decode(got);
  EXPECT_TRUE(paper.unknown.empty());
  EXPECT_EQ(paper.commands.front(), "pulse 0 25 250");
  EXPECT_EQ(receipts(got), std::vector<std::string>{"Sale 1"});
}

TEST(Sender, ManyPendingInOrderToAFile) {
  Lane lane;
  lane.sell(1);
  lane.sell(2);
  const fs::path paper = lane.dir.path() / "spool.out";
  std::ofstream(paper).flush();
  {
    Pending p;
    std::string why;
    ASSERT_TRUE(p.open(lane.dir.path(), why)) << why;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(p.add(1 + i % 2, false));
  }
  {
    Counter counter(lane.dir.path(), at(paper.string()), quick());
    ASSERT_TRUE(wait_until([&] { return lane.pending() == 0; }, "all 300 receipts printed"));
  }
  const std::vector<std::string> got = receipts(lane.dir.read(paper.filename().string()));
  ASSERT_EQ(got.size(), 300u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 2 ? "Sale 2" : "Sale 1") << i;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The statements run on RECEIPTS.DB by a plain connection, as someone with the folder could.
void plant(const fs::path& dir, const char* statements) {
  arc::Db db;
  ASSERT_EQ(db.open((dir / kPendingFile).string(), SQLITE_OPEN_READWRITE), SQLITE_OK);
  ASSERT_EQ(db.exec(statements), SQLITE_OK) << db.message();
}

// The owner's report reads RECEIPTS.DB and leaves nothing of its own in the lane folder, as the
// register left it or closed by one that kept no WAL; a view planted in it is not run.
TEST(PrinterNotes, TheReportMakesNoFileAndRunsNoViewOfTheFile) {
  const struct {
    const char* name;
    const char* plant;  // on the file the register left, before the report
    const char* says;
  } cases[] = {
      {"as the register left it", nullptr, "Receipts not yet printed: 1 (the oldest for sale 1)"},
      {"closed without its WAL", "PRAGMA user_version = 0",
       "Receipts not yet printed: 1 (the oldest for sale 1)"},
      {"a view in place of the table",
       "DROP TABLE pending; CREATE VIEW pending(id, sale, copy, queued_at) AS SELECT 1, 99, 0, ''",
       "Receipts: "},
  };
  for (const auto& c : cases) {
    Lane lane;
    lane.sell(1);
    {
      Pending p;
      std::string why;
      ASSERT_TRUE(p.open(lane.dir.path(), why) && p.add(1, false)) << why;
    }
    // A plain connection keeps no WAL: closing it takes the -wal and -shm away.
    if (c.plant) plant(lane.dir.path(), c.plant);
    ASSERT_EQ(fs::exists(lane.dir.path() / "RECEIPTS.DB-wal"), !c.plant) << c.name;
    const auto before = names_in(lane.dir.path());
    const std::string report = qv::sales("report " + lane.dir.path().string(), true).out;
    EXPECT_NE(report.find(c.says), std::string::npos) << c.name << ": " << report;
    EXPECT_EQ(report.find("sale 99"), std::string::npos) << c.name << ": " << report;
    EXPECT_EQ(names_in(lane.dir.path()), before) << c.name << ": the report made no file";
  }
}

// A trigger planted in RECEIPTS.DB does not fire when the register keeps a receipt.
TEST(Pending, APlantedTriggerDoesNotFire) {
  Lane lane;
  {
    Pending p;
    std::string why;
    ASSERT_TRUE(p.open(lane.dir.path(), why)) << why;
  }
  plant(lane.dir.path(), "CREATE TRIGGER t AFTER INSERT ON pending BEGIN DELETE FROM pending; END");
  Pending p;
  std::string why;
  std::int64_t n = -1;
  ASSERT_TRUE(p.open(lane.dir.path(), why) && p.add(1, false) && p.count(n)) << why;
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace prn

namespace prn {
namespace {

// A site file as its owner writes one, writable by no one else whatever the test's umask: one
// the group may write is refused.
void write_site(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
}

// The owner's reprint, through the site file it is given.
TEST(Reprint, ToThePrinterAsACopyOrRefused) {
  Lane lane;
  lane.sell(2);
  lane.sell(1, false);
  NetPrinter printer;
  const fs::path site = lane.dir.path() / "site.conf";
  write_site(site, "printer = " + printer.target() + "\nreceipt_width = 32\n");
  const std::string folder = lane.dir.path().string();
  const auto reprint = [&](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return receipt_command(static_cast<int>(argv.size()), argv.data(), site, geteuid());
  };
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"1", folder}, 0},   // printed, marked as a copy
      {{"2", folder}, 1},   // not totalled: it has no receipt
      {{"9", folder}, 1},   // no such sale
      {{"1x", folder}, 2},  // not a sale number
      {{}, 2},              // no sale number
      {{"1", folder, "--bogus"}, 2},
      {{"1", folder, "extra"}, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reprint(c.args), c.status) << (c.args.empty() ? "no arguments" : c.args[0]);
  ASSERT_TRUE(printer.wait_for([](const std::string& b) { return cuts(b) == 1; }));
  EXPECT_EQ(receipts(printer.received()), std::vector<std::string>{"Sale 1 copy"});
  const std::vector<std::string> lines = decode(printer.received()).lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(32, '-')), lines.end());
}

// The reprint run here with `args` and the site file `site`, its standard error written to `err`
// and its standard output to `out` meanwhile.
int reprint_to(std::vector<std::string> args, const fs::path& site, int err, int out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_err = dup(STDERR_FILENO), saved_out = dup(STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  dup2(out, STDOUT_FILENO);
  const int status = receipt_command(static_cast<int>(argv.size()), argv.data(), site, geteuid());
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_err, STDERR_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_err);
  close(saved_out);
  std::clearerr(stdout);
  std::clearerr(stderr);
  return status;
}

// What a non-blocking `fd` holds now.
std::string drain(int fd) {
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  return got;
}

// On a terminal the reprint's messages show a control byte of a file's name or an argument as an
// escape, never send it; so does the receipt given as text, on a terminal that does not read
// UTF-8 (where the bytes of a box-drawing character are C1 controls).
TEST(Reprint, ATerminalGetsNoControlByteOfANameOrArgument) {
  setenv("LC_ALL", "C", 1);  // the terminal's character set, as the locale names it: not UTF-8
  Lane lane;
  lane.sell(1);
  lane.sell(1, true, "Rule \xcd\xcd ");  // "Rule ══ 1"
  const fs::path site = lane.dir.path() / "site\x1b[2J.conf";
  write_site(site, "receipt_width = 32\n");  // no printer
  const struct {
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {
      {{"1\x1b[2J"}, 2, "'1\\x1b[2J' is not a sale number"},
      {{"1", lane.dir.path().string()}, 1, "site\\x1b[2J.conf names no printer"},
      {{"2", lane.dir.path().string(), "--text"}, 0, "001 Rule \\xe2\\x95\\x90\\xe2\\x95\\x90 1"},
  };
  for (const auto& c : cases) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << "no pseudo-terminals here";
    fcntl(master, F_SETFL, O_NONBLOCK);
    const int status = reprint_to(c.args, site, slave, slave);
    close(slave);
    const std::string got = drain(master);
    close(master);
    EXPECT_EQ(status, c.status) << c.shown;
    EXPECT_NE(got.find(c.shown), std::string::npos) << got;
    EXPECT_EQ(got.find('\x1b'), std::string::npos) << got;
  }
}

// A reader that leaves part-way, the printer's FIFO or the pipe the text goes to, makes the
// reprint fail with the reason, not end it by a signal.
TEST(Reprint, AReaderThatLeavesGetsTheReason) {
  Lane lane;
  lane.sell(1);
  lane.sell(600);  // a receipt several times the FIFO's buffer
  const fs::path fifo = lane.dir.path() / "lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path site = lane.dir.path() / "site.conf";
  write_site(site, "printer = " + fifo.string() + "\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool to_printer;
    int status;
    const char* says;
  } cases[] = {
      {"the printer's FIFO",
       {"2", lane.dir.path().string()},
       true,
       1,
       "the printer: writing: Broken pipe"},
      {"the text's pipe",
       {"1", lane.dir.path().string(), "--text"},
       false,
       2,
       "standard output: Broken pipe"},
  };
  for (const auto& c : cases) {
    // The printer's reader: its buffer made one page, and left once the first bytes are in it,
    // while the most of the receipt is still to come.
    std::thread leaves;
    if (c.to_printer) {
      const int printer = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(printer, 0);
      ASSERT_GT(fcntl(printer, F_SETPIPE_SZ, 4096), 0);
      leaves = std::thread([printer] {
        const auto until = std::chrono::steady_clock::now() + 30s;
        for (int queued = 0; queued == 0 && std::chrono::steady_clock::now() < until;) {
          std::this_thread::sleep_for(1ms);
          ioctl(printer, FIONREAD, &queued);
        }
        close(printer);
      });
    }
    int text[2], err[2];  // the text's reader has left before the reprint starts
    ASSERT_EQ(pipe2(text, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC | O_NONBLOCK), 0);
    close(text[0]);
    const int status = reprint_to(c.args, site, err[1], text[1]);
    close(text[1]);
    close(err[1]);
    if (leaves.joinable()) leaves.join();
    const std::string says = drain(err[0]);
    close(err[0]);
    EXPECT_EQ(status, c.status) << c.name << ": " << says;
    EXPECT_NE(says.find(c.says), std::string::npos) << c.name << ": " << says;
  }
}

}  // namespace
}  // namespace prn
