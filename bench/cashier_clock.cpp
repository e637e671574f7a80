// The cashier's clock: the built register run in an 80x25 pseudo-terminal, driven with keys as a
// cashier would drive it, and timed from outside by the moments its output arrives. It checks
// the written timings (power-up, exit prompt, the lookup's dots, a chirp) against the sums of
// the program's own delays, counts the bytes and processor time a sale session costs with the
// register's own cell diff, with ncurses' refresh alone and with full repaints, and takes the
// time from exec to the first frame, the peak memory of a lookup in a 1,000,000-line item file
// beside a 10-line one, and what a register waiting for a key costs and does when its terminal
// goes away.
//
// It also counts, with strace, the system calls before the first frame (beside a minimal ncurses
// program drawing the same frame) and per step of the lookup's dots, and times Enter to the
// shown price for item files of up to 10,000,000 lines.
//
//   cashier_clock [--runs N] [--part clock|bytes|startup|memory|idle|calls|lookup]...
//                 [--register PATH] [--twin PATH] [--ncurses-diff PATH] [--reference PATH]
//                 [--items PATH]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/pty.h"
#include "bench/scenarios.h"
#include "bench/scratch.h"
#include "bench/timings.h"
#include "console/speaker/speakers.h"
#include "console/speaker/tone_timeline.h"
#include "inventory/items.h"

namespace {

using namespace bench;
using namespace bench::timing;
namespace fs = std::filesystem;

// What one clock run does: lookups, then exit prompts (all but the last answered wrong).
constexpr int kLookups = 3;
constexpr int kPrompts = 3;

struct Options {
  int runs = 5;
  std::set<std::string> parts;
  std::string program = QV_REGISTER;
  std::string twin = QV_TWIN;
  std::string ncurses_diff = QV_NCURSES_DIFF;
  std::string reference = QV_FIRST_FRAME;
  std::string items = QV_DEMO_ITEMS;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--runs")
      o.runs = std::max(1, std::atoi(value().c_str()));
    else if (a == "--part")
      o.parts.insert(value());
    else if (a == "--register")
      o.program = value();
    else if (a == "--twin")
      o.twin = value();
    else if (a == "--ncurses-diff")
      o.ncurses_diff = value();
    else if (a == "--reference")
      o.reference = value();
    else if (a == "--items")
      o.items = value();
    else
      throw std::runtime_error("unknown option " + a);
  }
  if (o.parts.empty()) o.parts = {"clock", "bytes", "startup", "memory", "idle", "calls", "lookup"};
  return o;
}

void clock_part(const Options& o) {
  // Run by run the register, its twin and the ideal writer take turns, so all three meet the
  // same machine.
  Figures normal, full, ideal;
  for (int run = 1; run <= o.runs; ++run) {
    std::fprintf(stderr, "clock: run %d of %d\n", run, o.runs);
    clock_run(o.program, o.items, normal, kLookups, kPrompts);
    clock_run(o.twin, o.items, full, kLookups, kPrompts);
    ideal_run(ideal, kLookups, kPrompts);
  }
  normal.print("## The cashier's clock: the register", &ideal);
  full.print("## The cashier's clock: the full-repaint twin", &ideal);
  ideal.print("## The ideal writer (the reference: exact deadlines through the same pty)");
}

void bytes_part(const Options& o) {
  struct Program {
    const char* label;
    std::string path;
    std::vector<SessionBytes> sessions = {};
    Figure cpu = {};  // processor time over each session
  };
  std::vector<Program> programs = {
      {"register (its own cell diff, then ncurses)", o.program},
      {"ncurses' refresh alone (every cell handed over)", o.ncurses_diff},
      {"full-repaint twin", o.twin}};
  const int sessions = std::max(o.runs, 2);
  std::fprintf(stderr, "bytes: the sale session, %d times each\n", sessions);
  for (int n = 0; n < sessions; ++n)
    for (Program& p : programs) {
      p.sessions.push_back(sale_session(p.path, o.items));
      p.cpu.samples.push_back(p.sessions.back().cpu_ms);
    }

  std::printf("\n## What the terminal receives: a five-item sale session\n\n");
  std::printf(
      "| program | start-up to main menu | the sale (1 … back at main menu) | exit lock | "
      "total bytes | again | write(2) calls | processor time min / median / max (ms, %d "
      "sessions) |\n|---|---|---|---|---|---|---|---|\n",
      sessions);
  for (const Program& p : programs) {
    const SessionBytes& b = p.sessions[0];
    std::printf("| %s | %zu | %zu | %zu | %zu | %zu | %ld | %.2f / %.2f / %.2f |\n", p.label,
                b.start, b.sale, b.exit, b.total, p.sessions[1].total, b.writes, p.cpu.min(),
                p.cpu.median(), p.cpu.max());
  }
  const SessionBytes& normal = programs[0].sessions[0];
  const SessionBytes& alone = programs[1].sessions[0];
  const SessionBytes& full = programs[2].sessions[0];
  std::printf("\nfull repaint / changed cells: %.1f× in all, %.1f× for the sale\n",
              static_cast<double>(full.total) / static_cast<double>(normal.total),
              static_cast<double>(full.sale) / static_cast<double>(normal.sale));
  std::printf(
      "ncurses alone / the register's cell diff: %.3f× the bytes, %.2f× the processor "
      "time (medians)\n",
      static_cast<double>(alone.total) / static_cast<double>(normal.total),
      programs[1].cpu.median() / programs[0].cpu.median());
  bool alike = true;
  for (const Program& p : programs)
    for (const SessionBytes& b : p.sessions) alike = alike && b.last_screen == normal.last_screen;
  std::printf("last screens alike: %s\n", alike ? "yes" : "NO");
  std::printf("\nthe last screen:\n\n```\n%s```\n", normal.last_screen.c_str());
}

// What each of the register's libraries costs at exec: an empty program linked with it, started
// and waited for, beside the same program without it. The C++ library comes with the others.
void load_costs() {
  struct Program {
    std::string name, path;
    Figure exec = {};
  };
  std::vector<Program> programs;
  const std::string list = QV_LOAD_COSTS;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const std::size_t eq = item.find('=');
    programs.push_back({item.substr(0, eq), item.substr(eq + 1)});
    at = end + 1;
  }
  for (int n = 0; n < 40; ++n)
    for (Program& p : programs) {
      char* argv[] = {p.path.data(), nullptr};
      const double start = now_ms();
      pid_t pid = -1;
      if (posix_spawn(&pid, p.path.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + p.path);
      waitpid(pid, nullptr, 0);
      p.exec.samples.push_back(now_ms() - start);
    }
  auto median_of = [&](const std::string& name) {
    for (const Program& p : programs)
      if (p.name == name) return p.exec.median();
    return 0.0;
  };
  std::printf(
      "\n| an empty program linked with | exec → exit, median of 40 (ms) | the library's own cost "
      "|\n|---|---|---|\n");
  for (const Program& p : programs) {
    const double base = p.name == "none"     ? p.exec.median()
                        : p.name == "stdcxx" ? median_of("none")
                                             : median_of("stdcxx");
    std::printf("| %s | %.2f | %s |\n",
                p.name == "none"     ? "nothing (the C library alone)"
                : p.name == "stdcxx" ? "the C++ library"
                                     : ("the C++ library and " + p.name).c_str(),
                p.exec.median(),
                p.name == "none" ? "-" : ("+" + fixed(p.exec.median() - base, 2) + " ms").c_str());
  }
}

void startup_part(const Options& o) {
  std::fprintf(stderr, "startup: exec to first output\n");
  Figures f;
  startup_run(o.program, o.reference, o.items, f, std::max(o.runs, 5) * 2);
  f.print("## Start-up (sounds aside: the first frame comes before the first tone)");
  const Figure* mine = nullptr;
  const Figure* ref = nullptr;
  for (const Figure& fig : f.all()) {
    if (fig.name.rfind("register: exec to first frame", 0) == 0) mine = &fig;
    if (fig.name.rfind("minimal ncurses program", 0) == 0) ref = &fig;
  }
  if (mine != nullptr && ref != nullptr) {
    const double ratio = mine->median() / ref->median();
    std::printf(
        "\nexec → first frame: register %.2f ms, minimal ncurses program %.2f ms (medians): "
        "%.2f× (goal: within 1.1×): %s\n",
        mine->median(), ref->median(), ratio, ratio <= 1.1 ? "met" : "NOT MET");
  }

  // The speaker's search as the register makes it, once, cold, in this process (which has not
  // touched a device before).
  const double search_start = now_ms();
  const auto speaker = con::open_speaker(con::clock_now());
  const double search_ms = now_ms() - search_start;

  // The power-up's first run on the sound card, as a session leaves it on ALSA's file plugin.
  std::fprintf(stderr, "startup: the power-up's first run on a tape\n");
  const double run_ms = qv::length_ms(qv::kSweep) + qv::kMelody.front().time;
  std::printf(
      "\n| the power-up's first run (the sweep and the melody's first tone) on the sound card "
      "| samples | written (%.0f ms at 48 kHz, the rate the register takes first) "
      "|\n|---|---|---|\n",
      run_ms);
  for (int n = 0; n < std::max(o.runs, 3); ++n) {
    const long got = first_run_samples(o.program, o.items);
    const long want = std::lround(run_ms * 48);
    std::printf("| session %d | %s | %ld: %s |\n", n + 1,
                got < 0 ? "the sound card was not chosen" : std::to_string(got).c_str(), want,
                got == want ? "whole"
                : got < 0   ? "-"
                            : ("off by " + std::to_string(got - want)).c_str());
  }

  std::fprintf(stderr, "startup: what each library costs at exec\n");
  load_costs();

  std::fprintf(stderr, "startup: system calls before the first frame (strace)\n");
  const StartupCalls calls = startup_calls(o.program, o.items, false);
  const StartupCalls ref_calls = startup_calls(o.reference, o.items, true);
  std::printf(
      "\n| before the first frame (strace) | system calls | opens |\n|---|---|---|\n"
      "| register | %ld | %ld |\n| minimal ncurses program | %ld | %ld |\n",
      calls.calls, calls.opens, ref_calls.calls, ref_calls.opens);
  // The speaker is looked for just after the first frame, at the first tone, whose change the
  // device must take within the sound card's lead, and which lasts the sweep's first tone.
  const double first_tone = qv::kSweep.front().time;
  const double lead = std::chrono::duration<double, std::milli>(con::kToneLead).count();
  std::printf(
      "\nthe speaker, looked for just after the first frame, at the first tone: the search takes "
      "%.2f ms here (found: %s; under strace the first tone's wait began %.2f ms after the "
      "frame); the first tone lasts %.0f ms and the sound card places a change that comes up to "
      "%.0f ms after its time exactly: %s\n",
      search_ms, speaker->name(), calls.to_first_wait_ms, first_tone, lead,
      search_ms < lead ? "ready in time" : "NOT READY IN TIME");
}

// Per dot step and over the lookup screen, counted by strace.
void calls_part(const Options& o) {
  std::fprintf(stderr, "calls: a lookup under strace\n");
  const LookupCalls calls = lookup_calls(o.program, o.items);
  std::printf(
      "\n## System calls of a lookup screen (strace -f, the register's own thread)\n\n"
      "per dot step: %.2f (goal: at most 2, a write and a ppoll): %s\n"
      "the whole screen, from the \"2\" read to the result's key read: %ld\n",
      calls.per_dot, calls.per_dot >= 0 && calls.per_dot <= 2 ? "met" : "NOT MET", calls.screen);
}

// Enter → price shown for a lookup of the last item, beside the 600 ms of dots, for item files
// of 10 lines (the demo) up to 10,000,000 lines; and the scan alone in this process.
void lookup_part(const Options& o) {
  Scratch scratch;
  struct Size {
    long lines;
    fs::path file;
    Figure enter_to_price = {}, dots = {}, dots_to_result = {}, first_dot = {};
    double scan_ms = 0;
  };
  std::vector<Size> sizes = {{10, {}}, {1'000'000, {}}, {10'000'000, {}}};
  for (Size& size : sizes) {
    size.file = scratch.dir() / ("ITEMS-" + std::to_string(size.lines) + ".DAT");
    std::fprintf(stderr, "lookup: writing a %ld-line item file\n", size.lines);
    if (!write_big_item_file(size.file, size.lines))
      throw std::runtime_error("cannot write " + size.file.string());
    // The scan alone, in this process, with the file in the page cache.
    for (int n = 0; n < 3; ++n) {
      const double start = now_ms();
      auto items = inv::DosFile::open(size.file);
      if (!items || !inv::find_item(*items, static_cast<std::int32_t>(size.lines)))
        throw std::runtime_error("the scan did not find the last item");
      const double took = now_ms() - start;
      size.scan_ms = n == 0 ? took : std::min(size.scan_ms, took);
    }
  }
  const int runs = std::max(o.runs, 3);
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "lookup: run %d of %d\n", run, runs);
    for (Size& size : sizes) {
      const LookupTimes t = lookup_times(o.program, size.file, size.lines);
      size.enter_to_price.samples.push_back(t.enter_to_price - kSearch);
      size.dots.samples.push_back(t.dots);
      size.dots_to_result.samples.push_back(t.dots_to_result);
      size.first_dot.samples.push_back(t.enter_to_first_dot);
    }
  }
  std::printf(
      "\n## The lookup's scan inside its dots: Enter → the price shown, last item\n\n"
      "| item file | Enter → price, minus the %.0f ms of dots: min / median / max (ms, %d runs) "
      "| goal | the scan alone, in one process (reference) | verdict |\n|---|---|---|---|---|\n",
      kSearch, runs);
  for (const Size& size : sizes) {
    const Figure& f = size.enter_to_price;
    std::printf("| %ld lines | %.2f / %.2f / %.2f | at most +1 ms | %.2f ms | %s |\n", size.lines,
                f.min(), f.median(), f.max(), size.scan_ms,
                f.max() <= 1.0      ? "met"
                : f.median() <= 1.0 ? "met at the median"
                                    : "NOT MET");
  }
  std::printf(
      "\nThe dots' times with the scan inside them (min / median / max, ms):\n\n"
      "| item file | first dot → last (%.0f ms) | first dot → result (%.0f ms) | Enter → first "
      "dot (the 10-line file is the reference) |\n|---|---|---|---|\n",
      kDotsShown, kSearch);
  for (const Size& size : sizes)
    std::printf("| %ld lines | %.3f / %.3f / %.3f | %.3f / %.3f / %.3f | %.3f / %.3f / %.3f |\n",
                size.lines, size.dots.min(), size.dots.median(), size.dots.max(),
                size.dots_to_result.min(), size.dots_to_result.median(), size.dots_to_result.max(),
                size.first_dot.min(), size.first_dot.median(), size.first_dot.max());

  // One stall (the register stopped for 20 ms just after the first lookup's first dot), then
  // ten lookups of the last item, beside the same session without the stall.
  const Size& big = sizes.back();
  constexpr int kAfter = 10;
  Figure calm, stalled;
  for (int run = 1; run <= runs; ++run) {
    std::fprintf(stderr, "lookup: a stall, then %d lookups, run %d of %d\n", kAfter, run, runs);
    for (double t : lookups_after_stall(o.program, big.file, big.lines, 0, kAfter))
      calm.samples.push_back(t);
    for (double t : lookups_after_stall(o.program, big.file, big.lines, 20, kAfter))
      stalled.samples.push_back(t);
  }
  std::printf(
      "\n## One stall costs one lookup: %d lookups after a 20 ms stop in the first (%ld lines, "
      "%d sessions)\n\n| session | Enter → price of the later lookups: min / median / max (ms) "
      "| goal | verdict |\n|---|---|---|---|\n",
      kAfter, big.lines, runs);
  std::printf("| no stall (the reference) | %.2f / %.2f / %.2f | - | - |\n", calm.min(),
              calm.median(), calm.max());
  std::printf(
      "| a 20 ms stall in the first lookup | %.2f / %.2f / %.2f | as the reference | %s |\n",
      stalled.min(), stalled.median(), stalled.max(),
      stalled.max() <= calm.max() + 1         ? "met"
      : stalled.median() <= calm.median() + 1 ? "met at the median"
                                              : "NOT MET");
}

void memory_part(const Options& o) {
  std::fprintf(stderr, "memory: a lookup of the last item, 10 and 1,000,000 lines\n");
  const Memory small = lookup_memory(o.program, 10);
  const Memory big = lookup_memory(o.program, 1'000'000);
  std::printf("\n## Peak memory of a lookup of the last item (VmHWM)\n\n");
  std::printf(
      "| item file | VmHWM | the result after the dots (finding the item) |\n|---|---|---|\n");
  std::printf("| 10 lines | %ld KiB | %.1f ms |\n", small.hwm_kib, small.find_ms);
  std::printf("| 1,000,000 lines (65 MB) | %ld KiB | %.1f ms |\n", big.hwm_kib, big.find_ms);
  const long diff = big.hwm_kib - small.hwm_kib;
  std::printf("\ndifference: %ld KiB (goal: within 1024 KiB): %s\n", diff,
              std::labs(diff) <= 1024 ? "met" : "NOT MET");
}

void idle_part(const Options& o) {
  std::fprintf(stderr, "idle: waiting at the main menu, then the terminal closed\n");
  std::printf("\n## Waiting for a key, and a terminal that goes away\n\n");
  std::printf(
      "| program | processor time at the main menu | after the terminal closes |\n"
      "|---|---|---|\n");
  for (const auto& [label, program] : {std::pair<std::string, std::string>{"register", o.program},
                                       {"full-repaint twin", o.twin}}) {
    const Idle idle = idle_run(program, o.items);
    std::string after = idle.ended ? "ended within 1 s, status " + std::to_string(idle.status)
                                   : "STILL RUNNING after 1 s, " + fixed(idle.cpu_after, 0) +
                                         " % of a processor (killed)";
    std::printf("| %s | %.2f %% | %s |\n", label.c_str(), idle.cpu_share, after.c_str());
  }
}

int run(const Options& o) {
  std::printf(
      "# The cashier's clock\n\nregister: %s\nfull-repaint twin: %s\nncurses' refresh alone: "
      "%s\nitems: %s\n",
      o.program.c_str(), o.twin.c_str(), o.ncurses_diff.c_str(), o.items.c_str());
  std::printf("timings in ms on CLOCK_MONOTONIC, taken at each read of the pty; %d runs\n", o.runs);
  if (o.parts.count("clock") != 0) clock_part(o);
  if (o.parts.count("bytes") != 0) bytes_part(o);
  if (o.parts.count("startup") != 0) startup_part(o);
  if (o.parts.count("memory") != 0) memory_part(o);
  if (o.parts.count("idle") != 0) idle_part(o);
  if (o.parts.count("calls") != 0) calls_part(o);
  if (o.parts.count("lookup") != 0) lookup_part(o);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "cashier_clock: %s\n", e.what());
    return 1;
  }
}
