// The receipt printer's figures, each with its reference in the same run:
//   total    the sale screen's "2" to the total screen, in a pseudo-terminal, with the drawer's
//            pulse going to a network printer that never reads, beside the same with no printer
//   receipt  a sale's end handed to the sender to the receipt's last byte at a 127.0.0.1
//            printer that reads at once (100 items), beside the same bytes sent by a bare
//            connection (no archive read, nothing kept on disk)
//   pending  10,000 kept receipts printed to a file oldest first: the time, and the peak memory
//            beside 100 kept receipts
//
//   printer_bench [--runs N] [--part total|receipt|pending]...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "bench/figures.h"
#include "bench/pty.h"
#include "bench/scratch.h"
#include "inventory/item_line.h"
#include "inventory/journal.h"
#include "printer/counter.h"
#include "printer/link.h"
#include "printer/pending.h"
#include "printer/sale_source.h"
#include "tests/printer/stand_in.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;
using prn::testing::NetPrinter;

std::string item_text(int n) {
  return inv::lay_out_item(n % 1000, "Item " + std::to_string(n), 100 + n) + "\r\n";
}

// Sales 1..count of `items` items each in the archive of `dir`, all totalled.
void sell(const fs::path& dir, int count, int items) {
  for (int s = 0; s < count; ++s) {
    std::string journal;
    for (int i = 1; i <= items; ++i) journal += item_text(i);
    std::ofstream(dir / inv::kJournalFile, std::ios::binary) << journal;
    arc::Options o;
    o.total_shown = true;
    if (arc::archive_journal(dir, o).outcome != arc::Result::Outcome::archived)
      throw std::runtime_error("cannot archive a sale");
    fs::remove(dir / inv::kJournalFile);
  }
}

constexpr char kCut[] = "the receipt's cut at the printer";

bool ends_receipt(const std::string& bytes, std::size_t receipts) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = bytes.find("\x1dV\x01", at)) != std::string::npos; ++at) ++n;
  return n >= receipts;
}

double wait_receipts(NetPrinter& p, std::size_t receipts) {
  const double until = now_ms() + 30000;
  while (!ends_receipt(p.received(), receipts)) {
    if (now_ms() > until) throw std::runtime_error("the receipt never arrived");
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return now_ms();
}

void receipt_part(int runs, bool answers) {
  Scratch scratch;
  sell(scratch.dir(), runs, 100);
  NetPrinter printer;
  if (answers) printer.answer(0x12);  // online, paper, cover shut
  prn::Settings s;
  std::string why;
  prn::parse_target(printer.target(), s.printer, why);
  s.header = {"Corvantis Inc.", "12 Harbour Road"};
  s.footer = {"Thank you!"};
  const std::string sender = "sender: archive read, kept in RECEIPTS.DB, sent, taken off";
  const std::string bare = "reference: the same bytes over a bare connection";
  Figures figures;
  prn::Receipt r;
  bool totalled = false;
  prn::read_sale(scratch.dir(), 1, r, totalled, why);
  r.header = s.header;
  r.footer = s.footer;
  const std::string bytes = prn::receipt_bytes(r, s.width);
  std::size_t seen = 0;
  {
    prn::Counter counter(scratch.dir(), s);
    for (int i = 1; i <= runs; ++i) {
      // The bare connection first, then the sender, to the same printer.
      const double t0 = now_ms();
      prn::Link link;
      if (!link.open(s.printer, prn::Clock::now() + std::chrono::seconds(2), why) ||
          link.send(bytes, std::chrono::seconds(5), why) != prn::Link::Sent::all)
        throw std::runtime_error("bare send: " + why);
      link.close();
      figures.add(bare, 0, kCut, wait_receipts(printer, ++seen) - t0, Goal::none);
      const double t1 = now_ms();
      counter.sale_ended(i, true);
      figures.add(sender, 0, kCut, wait_receipts(printer, ++seen) - t1, Goal::none);
    }
  }
  figures.print_against(
      "Sale end to the receipt's last byte at a 127.0.0.1 printer that reads at once, 100 items (" +
          std::to_string(bytes.size()) + " bytes), ms; the printer " +
          (answers ? "answers DLE EOT (asked twice before each receipt)"
                   : "does not answer DLE EOT (the first receipt waits 300 ms for it)"),
      {{sender, bare}});
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void pending_part() {
  std::printf(
      "\nKept receipts printed to a file, oldest first\n\n"
      "| kept | time, s | per receipt, ms | resident memory growth, KiB |\n"
      "|---|---|---|---|\n");
  for (const int count : {100, 10000}) {
    Scratch scratch;
    sell(scratch.dir(), 3, 3);
    const fs::path paper = scratch.dir() / "paper.out";
    std::ofstream(paper).flush();
    {
      prn::Pending made;
      std::string why;
      if (!made.open(scratch.dir(), why)) throw std::runtime_error(why);
      arc::Db db;  // filled in one transaction
      db.open((scratch.dir() / prn::kPendingFile).string(), SQLITE_OPEN_READWRITE);
      db.exec("BEGIN");
      arc::Stmt add(db, "INSERT INTO pending(sale, copy, queued_at) VALUES (?, 0, '')");
      for (int i = 0; i < count; ++i) {
        add.bind(1, std::int64_t{1 + i % 3}).step();
        add.reset();
      }
      db.exec("COMMIT");
    }
    prn::Settings s;
    std::string why;
    prn::parse_target(paper.string(), s.printer, why);
    const long before = rss_kib();
    long peak = before;
    const double t0 = now_ms();
    {
      prn::Counter counter(scratch.dir(), s);
      prn::Pending p;
      p.open(scratch.dir(), why);
      for (std::int64_t left = 1; left > 0;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peak = std::max(peak, rss_kib());
        p.count(left);
      }
    }
    const double t = now_ms() - t0;
    std::printf("| %d | %.2f | %.3f | %ld |\n", count, t / 1000, t / count, peak - before);
  }
}

// The sale screen's "2" to the total screen, with and without the printer.
void total_part(const std::string& program, int runs) {
  NetPrinter never;
  never.set_mode(NetPrinter::Mode::stops_reading);
  const std::string with = "drawer pulse to a printer that never reads";
  const std::string without = "reference: no printer";
  Figures figures;
  for (int run = 0; run < runs; ++run) {
    for (const bool printer : {false, true}) {
      Scratch scratch;
      std::string items;
      for (int i = 1; i <= 3; ++i) items += item_text(i);
      std::ofstream(scratch.dir() / "ITEMS.DAT", std::ios::binary) << items;
      {
        std::ofstream site(scratch.dir() / "site.conf");
        if (printer) site << "printer = " << never.target() << "\ndrawer = yes\n";
      }
      Pty pty(Command{program, {(scratch.dir() / "site.conf").string()}, scratch.dir()});
      auto shows = [](int r, const char* t) {
        return [r, t](const VtScreen& s) { return s.shows(r, t); };
      };
      pty.until("the main menu", shows(19, "Selection:"));
      pty.send("1");
      pty.until("the sale menu", shows(5, "2. Lookup"));
      pty.send("3");
      pty.until("the sale screen", shows(5, "1. Continue/Add"));
      for (int code = 1; code <= 3; ++code) {
        pty.send("1");
        pty.until("the code prompt", shows(5, "Enter Product Code:"));
        pty.send(std::to_string(code) + "\r");
        pty.until_row(8, "00" + std::to_string(code));
        pty.send(" ");
        pty.until("the sale screen", shows(5, "1. Continue/Add"));
      }
      for (int k = 0; k < 10; ++k) {
        const double t0 = pty.send("2");
        const double t1 = pty.until("the total", shows(8, "Total....."));
        figures.add(printer ? with : without, 0, "row 8 shows Total", t1 - t0, Goal::none);
        pty.settle(20);
        pty.send(" ");
        pty.until("the sale screen", shows(5, "1. Continue/Add"));
        pty.settle(20);
      }
    }
  }
  figures.print_against(
      "The sale screen's \"2\" to the total screen (3 items), ms; goal: the median within 1 ms of "
      "the reference's",
      {{with, without}});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::set<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--part") && i + 1 < argc)
      parts.insert(argv[++i]);
  }
  const auto wanted = [&](const char* p) { return parts.empty() || parts.count(p); };
  try {
    if (wanted("total")) total_part(QV_SITE_REGISTER, std::max(1, runs / 4));
    if (wanted("receipt")) receipt_part(runs, true);
    if (wanted("receipt")) receipt_part(runs, false);
    if (wanted("pending")) pending_part();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "printer_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
