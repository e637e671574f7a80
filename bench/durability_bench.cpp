// What durability costs a cashier: add item's Enter to its item shown, a sale's end (the sale
// screen's "3") and a new sale's start (the sale menu's "3"), run through the register's own
// screens and file code on a headless console with the real clock, in a folder on this
// machine's ext4 disk and on a tmpfs. Sales take turns in one register run: one as built, the
// next with the register's own fsync and fdatasync made no-ops (linked with --wrap; SQLite's
// own syncs stay).
// Beside them, one journal record appended the journal's way with and without fdatasync. Then
// the power-cut test: its number of cuts and its time (it needs root).
//
//   durability_bench [--sales N] [--no-power-cut]
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/screens.h"
#include "app/settings.h"
#include "bench/figures.h"
#include "bench/scratch.h"
#include "console/headless.h"
#include "inventory/dosfile.h"
#include "inventory/item_line.h"
#include "inventory/items.h"
#include "inventory/journal.h"

// The register's own syncs, counted, and skipped while `skip_syncs` is set.
namespace {
bool skip_syncs = false;
int fsyncs = 0;
int fdatasyncs = 0;
}  // namespace
extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);
extern "C" int __wrap_fsync(int fd) {
  ++fsyncs;
  return skip_syncs ? 0 : __real_fsync(fd);
}
extern "C" int __wrap_fdatasync(int fd) {
  ++fdatasyncs;
  return skip_syncs ? 0 : __real_fdatasync(fd);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kItemsPerSale = 5;
constexpr int kItemRow = 8;  // where add item shows the item it found
constexpr int kMenuRow = 5;  // the sale menu's and the sale screen's choices

std::string item_line(int n) {
  return inv::lay_out_item(n, "Bench item " + std::to_string(n), 100 + n);
}

bool row_has(const con::Screen& screen, int row, const char* text) {
  return screen.row_text(row).find(text) != std::string::npos;
}

// What a key of the script does: whether the register's syncs are skipped from it on, and the
// span it starts (none when `figure` is empty), which ends at the first screen `until` accepts.
struct KeyTag {
  bool skip = false;
  std::string figure;
  std::function<bool(const con::Screen&)> until;
};

// Scripted keys on a virtual clock (the tones cost nothing), the spans timed on the real one.
class TimedKeys {
 public:
  using Test = std::function<bool(const con::Screen&)>;
  TimedKeys(bench::Figures& figures, std::string place)
      : figures_(figures), place_(std::move(place)) {
    backend.on_present = [this](const con::Screen& screen, std::int64_t) { presented(screen); };
    backend.on_key = [this](std::size_t key) {
      if (!pending_.figure.empty())
        throw std::runtime_error("no screen ended the span of " + pending_.figure);
      if (key < tags_.size()) taken(tags_[key]);
    };
  }
  TimedKeys(const TimedKeys&) = delete;
  TimedKeys& operator=(const TimedKeys&) = delete;

  // From the first of `keys` on, the register's syncs are skipped or not as `skip` says.
  void type(const std::string& keys, bool skip, const std::string& figure = {}, Test until = {}) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const bool last = i + 1 == keys.size();
      backend.type_key(static_cast<unsigned char>(keys[i]));
      tags_.push_back({skip, last ? figure : std::string(), last ? until : Test{}});
    }
  }

  con::HeadlessBackend backend;

 private:
  void presented(const con::Screen& screen) {
    if (pending_.figure.empty() || !pending_.until(screen)) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - from_).count();
    figures_.add(pending_.figure, 0, "", ms, bench::Goal::none);
    auto& [spans, datas, syncs] = calls_[pending_.figure];
    ++spans;
    datas += fdatasyncs - fdatasyncs_from_;
    syncs += fsyncs - fsyncs_from_;
    char marker[160];
    std::snprintf(marker, sizeof marker,
                  "the register's own calls a span: fdatasync %.2f, fsync %.2f%s",
                  static_cast<double>(datas) / spans, static_cast<double>(syncs) / spans,
                  pending_.skip ? " (made no-ops)" : "");
    figures_.set_marker(pending_.figure, marker);
    pending_.figure.clear();
  }

  void taken(const KeyTag& tag) {
    skip_syncs = tag.skip;
    if (tag.figure.empty()) return;
    pending_ = tag;
    pending_.figure += ", " + place_ + (tag.skip ? ", syncs skipped" : "");
    fsyncs_from_ = fsyncs;
    fdatasyncs_from_ = fdatasyncs;
    from_ = Clock::now();
  }

  bench::Figures& figures_;
  std::string place_;
  std::vector<KeyTag> tags_;  // by key number
  KeyTag pending_;
  Clock::time_point from_;
  int fsyncs_from_ = 0, fdatasyncs_from_ = 0;
  std::map<std::string, std::tuple<int, int, int>> calls_;  // spans, fdatasyncs, fsyncs
};

// `sales` sales of five items each, totalled and ended, through the register's screens: the
// odd ones as built, the even ones with the register's syncs skipped.
void run_register(const fs::path& dir, int sales, bench::Figures& figures,
                  const std::string& place) {
  {
    std::ofstream items(dir / inv::kItemFile, std::ios::binary);
    for (int n = 1; n <= 100; ++n) items << item_line(n) << "\r\n";
  }
  TimedKeys keys(figures, place);
  const auto item_shown = [](const con::Screen& s) { return row_has(s, kItemRow, "Bench item "); };
  const auto sale_menu = [](const con::Screen& s) { return row_has(s, kMenuRow, "3. Sale"); };
  const auto sale_screen = [](const con::Screen& s) {
    return row_has(s, kMenuRow, "Continue/Add");
  };
  keys.type("13", false);
  for (int sale = 1; sale <= sales; ++sale) {
    const bool skip = sale % 2 == 0;
    if (sale > 1) keys.type("3", skip, "new sale: sale menu 3 → sale screen", sale_screen);
    for (int k = 1; k <= kItemsPerSale; ++k) {
      keys.type("1" + std::to_string((sale * 7 + k) % 100 + 1), skip);
      keys.type("\r", skip, "add item: Enter → item shown", item_shown);
      keys.type(" ", skip);
    }
    keys.type("2 ", skip);
    keys.type("3", skip, "sale ends: sale screen 3 → sale menu", sale_menu);
  }
  keys.type(std::string("13") + qv::kExitPasscode, false);
  con::RecordingSpeaker speaker;
  con::Console console(keys.backend, speaker);
  qv::Register reg{console};
  reg.dir = dir;
  reg.passcode = qv::kExitPasscode;
  reg.u = 11;
  if (const int status = qv::run(reg); status != qv::status::ok)
    throw std::runtime_error("the register ended with status " + std::to_string(status) + ": " +
                             keys.backend.shown().row_text(kItemRow));
}

// One record appended as the journal appends it: opened plainly for appending, written in the
// DOS text form, closed; with `sync`, fdatasync before the close.
void bare_records(const fs::path& dir, bool sync, bench::Figures& figures,
                  const std::string& place) {
  const std::string record = inv::dos_text(item_line(1) + "\n");
  const fs::path file = dir / "BARE.DAT";
  const std::string name = std::string("one journal record: open, write") +
                           (sync ? ", fdatasync" : "") + ", close, " + place;
  for (int i = 0; i < 200; ++i) {
    const auto from = Clock::now();
    const int fd = files::open_plain(file, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0 || write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) ||
        (sync && __real_fdatasync(fd) != 0))
      throw std::runtime_error("cannot append to " + file.string());
    close(fd);
    figures.add(name, 0, "the reference: no screen",
                std::chrono::duration<double, std::milli>(Clock::now() - from).count(),
                bench::Goal::none);
  }
  fs::remove(file);
}

std::string fs_type(const fs::path& dir) {
  struct statfs st;
  if (statfs(dir.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794c7630:
      return "overlayfs";
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "fs 0x%lx", static_cast<unsigned long>(st.f_type));
  return hex;
}

void measure(const fs::path& parent, int sales, bench::Figures& figures,
             std::map<std::string, std::string>& reference) {
  const std::string place = fs_type(parent) + " (" + parent.string() + ")";
  {
    const bench::Scratch scratch(parent);
    run_register(scratch.dir(), sales, figures, place);
    skip_syncs = false;
  }
  for (const char* span : {"add item: Enter → item shown", "sale ends: sale screen 3 → sale menu",
                           "new sale: sale menu 3 → sale screen"})
    reference[std::string(span) + ", " + place] =
        std::string(span) + ", " + place + ", syncs skipped";
  const bench::Scratch scratch(parent);
  bare_records(scratch.dir(), false, figures, place);
  bare_records(scratch.dir(), true, figures, place);
  reference["one journal record: open, write, fdatasync, close, " + place] =
      "one journal record: open, write, close, " + place;
}

// Runs the power-cut test and prints its count of cuts, its cases and its time.
void power_cut() {
  const std::string command = std::string("QV_CRASH_DRIVER='") + QV_CRASH_DRIVER +
                              "' QV_CRASH_TRACER='" + QV_CRASH_TRACER + "' QV_CRASH_CHECK='" +
                              QV_CRASH_CHECK + "' bash '" + QV_CRASH_TEST + "' 2>&1";
  const auto from = Clock::now();
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) throw std::runtime_error("cannot run the power-cut test");
  std::string counts = "-", verdict = "-";
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("power cuts: ", 0) == 0) counts = text.substr(12);
    if (text.rfind("FAIL: ", 0) == 0 || text.rfind("every cut ", 0) == 0) verdict = text;
  }
  const int status = pclose(out);
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  std::printf("\n## The power-cut test (tests/crash), run here\n\n");
  std::printf("| cuts and cases | wall time | status | verdict |\n|---|---|---|---|\n");
  std::printf("| %s | %.1f s | %d | %s |\n", counts.c_str(), seconds,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, verdict.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int sales = 40;
  bool with_power_cut = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sales") == 0 && i + 1 < argc) {
      sales = std::max(2, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--no-power-cut") == 0) {
      with_power_cut = false;
    } else {
      std::fprintf(stderr, "usage: durability_bench [--sales N] [--no-power-cut]\n");
      return 64;
    }
  }
  try {
    bench::Figures figures;
    std::map<std::string, std::string> reference;
    // The disk: the working folder (the bench build, on the machine's disk); memory: /dev/shm.
    measure(fs::current_path(), sales, figures, reference);
    if (fs_type("/dev/shm") == "tmpfs")
      measure("/dev/shm", sales, figures, reference);
    else
      std::fprintf(stderr, "durability_bench: /dev/shm is no tmpfs here; measured on disk only\n");
    figures.print_against(
        "## Durability: the register's syncs against the same spans with them skipped (ms)",
        reference);
    if (with_power_cut) power_cut();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "durability_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
