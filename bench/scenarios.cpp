// The cashier's clock's scenarios: the clock itself, the ideal writer, the sale session's bytes,
// start-up, a lookup's memory, and waiting.
#include "bench/scenarios.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench/item_files.h"
#include "bench/pty.h"
#include "bench/scratch.h"
#include "bench/timings.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using namespace timing;

const std::string kPromptText(qv::kCodePrompt);

// The register in a scratch folder holding a copy of `items`.
struct Till {
  Till(const std::string& program, const fs::path& items)
      : pty(Command{program, {}, [&] {
                      fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
                      return scratch.dir();
                    }()}) {}
  Scratch scratch;
  Pty pty;
};

void expect_ok(const Pty& pty) {
  if (pty.status() != 0)
    throw std::runtime_error("the register ended with status " + std::to_string(pty.status()));
}

// The screens the scripts wait for.
bool main_menu(const VtScreen& s) {
  return s.shows(12, "1. Point of Sales", 13) && s.shows(19, "Selection:", 13);
}
bool sale_menu(const VtScreen& s) {
  return s.shows(5, "2. Lookup");
}
bool sale_screen(const VtScreen& s) {
  return s.shows(5, "1. Continue/Add");
}
bool code_asked(const VtScreen& s) {
  return s.shows(5, "Enter Product Code:");
}
// The first k characters of the exit prompt shown, the cursor after them (a blank shows only
// as the cursor moving on).
std::function<bool(const VtScreen&)> prompt_typed(int k) {
  return [k](const VtScreen& s) {
    return s.shows(1, kPromptText.substr(0, k), 1) && s.cursor_row() == 1 &&
           s.cursor_col() == k + 1;
  };
}
std::function<bool(const VtScreen&)> dots_shown(int k) {
  return [k](const VtScreen& s) { return s.shows(8, "Searching" + std::string(k, '.'), 12); };
}
bool lookup_result(const VtScreen& s) {
  return s.shows(13, "$") || s.shows(13, "Not Found");
}
bool total_shown(const VtScreen& s) {
  for (int row = 1; row <= VtScreen::kRows; ++row)
    if (s.shows(row, "Total.....")) return true;
  return false;
}

// The ideal writer's schedule: marks (ms from its start) and the spans between them.
struct Span {
  double goal;
  int from, to;  // indices of marks
};

struct Schedule {
  std::vector<double> marks;
  std::vector<Span> spans;

  // `count` marks `step` apart from `start`; spans between neighbours and from the first to the
  // last. Returns the index of the first.
  int ticks(double start, double step, int count) {
    const int first = static_cast<int>(marks.size());
    for (int k = 0; k < count; ++k) marks.push_back(start + step * k);
    for (int k = 1; k < count; ++k) spans.push_back({step, first + k - 1, first + k});
    return first;
  }
};

// The same written times as the register's figures, as many of each as one clock run takes
// (three lookups, three exit prompts of which two wrong, one power-up), each after a quiet
// spell as the register's markers come.
Schedule ideal_schedule(int lookups, int prompts) {
  Schedule s;
  auto after_quiet = [&s](double quiet) { return s.marks.empty() ? 0 : s.marks.back() + quiet; };
  for (int n = 0; n < std::max(lookups, prompts); ++n) {
    if (n < lookups) {
      const int first = s.ticks(after_quiet(300), kDot, kDots + 1);  // 20 dots and the result
      s.spans.push_back({kDotsShown, first, first + kDots - 1});
      s.spans.push_back({kSearch, first, first + kDots});
    }
    if (n < prompts) {
      const int first = s.ticks(after_quiet(300), kChirp, kPromptChars + 1);  // and the key wait
      s.spans.push_back({kPromptTyped, first, first + kPromptChars - 1});
      s.spans.push_back({kPrompt, first, first + kPromptChars});
      s.ticks(after_quiet(300), n < prompts - 1 ? kWrongKey : kRightKey, 2);
    }
  }
  const double start = after_quiet(300);
  const int first = static_cast<int>(s.marks.size());
  s.marks.insert(s.marks.end(), {start, start + kComplete, start + kPowerUp});
  s.spans.push_back({kComplete, first, first + 1});
  s.spans.push_back({kPowerUp, first, first + 2});
  return s;
}

// One byte at each mark, to absolute deadlines from the child's start.
void write_marks(const std::vector<double>& marks) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const double base =
      static_cast<double>(start.tv_sec) * 1e3 + static_cast<double>(start.tv_nsec) / 1e6;
  for (double at : marks) {
    const double when = base + at;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(when / 1e3);
    ts.tv_nsec = static_cast<long>((when - static_cast<double>(ts.tv_sec) * 1e3) * 1e6);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    if (write(STDOUT_FILENO, "a", 1) != 1) _exit(1);
  }
}

double first_byte_of(const Command& command) {
  Pty pty(command);
  if (!pty.read_once(now_ms() + 5000)) return -1;
  const double first = pty.first_byte() - pty.spawned();
  pty.wait_end();
  return first;
}

}  // namespace

void clock_run(const std::string& program, const fs::path& items, Figures& f, int lookups,
               int prompts) {
  Till till(program, items);
  Pty& pty = till.pty;

  const double frame = pty.until_row(3, "Q - T - V     Quintavo      v1.00", 18);
  f.add("exec to first byte", 0, "first read", pty.first_byte() - pty.spawned(), Goal::none);
  f.add("exec to first frame (title box)", 0, "row 3 title", frame - pty.spawned(), Goal::none);
  const double power = pty.until_row(11, "Powering Up Main System Software. Please Hold...", 5);
  const double complete = pty.until_row(12, "Complete..", 5);
  const double menu = pty.until("the main menu", main_menu);
  f.add("power-up: Powering Up to main menu", kPowerUp,
        "row 11 \"Powering Up\" → row 12 \"1. Point of Sales\"", menu - power);
  f.add("power-up: Powering Up to Complete..", kComplete, "row 11 → row 12 \"Complete..\"",
        complete - power);
  f.add("register threads (1 = no sound-card thread)", 0, "/proc/PID/status",
        static_cast<double>(pty.proc_status("Threads")), Goal::none);

  const double key1 = pty.send("1");
  f.add("main menu 1 to sale menu (a chirp and the reaction)", kChirp, "key sent → row 5",
        pty.until("the sale menu", sale_menu) - key1, Goal::floor);
  for (int n = 0; n < lookups; ++n) {
    pty.send("2");
    pty.until("the product code prompt", code_asked);
    pty.send("5\r");
    double dot[kDots + 1];
    for (int k = 1; k <= kDots; ++k) dot[k] = pty.until(std::to_string(k) + " dots", dots_shown(k));
    const double result = pty.until("the lookup's result", lookup_result);
    f.add("lookup: first dot to result", kSearch, "row 8 \"Searching.\" → row 13 result",
          result - dot[1]);
    f.add("lookup: first dot to last", kDotsShown, "row 8: 1st \".\" → 20th \".\"",
          dot[kDots] - dot[1]);
    for (int k = 2; k <= kDots; ++k)
      f.add("lookup: one dot", kDot, "row 8: consecutive \".\"", dot[k] - dot[k - 1]);
    f.add("lookup: the first dot's step", kDot, "row 8: 1st → 2nd \".\"", dot[2] - dot[1]);
    pty.send(" ");
    pty.until("the sale menu", sale_menu);
  }
  pty.send("1");
  pty.until("the main menu", main_menu);

  for (int n = 0; n < prompts; ++n) {
    const bool last = n == prompts - 1;
    const double key3 = pty.send("3");
    double typed[kPromptChars + 1];
    for (int k = 1; k <= kPromptChars; ++k) {
      typed[k] = pty.until(std::to_string(k) + " prompt characters", prompt_typed(k));
      // The answer typed ahead, while the prompt is still coming: the register keeps it, and
      // shows "*" for it the moment its key wait begins, after the 19th chirp.
      if (k == 7) pty.send(last ? "0" : "x");
    }
    const double star = pty.until_row(1, "*", kPromptChars + 1);
    f.add("exit prompt: first character to key wait", kPrompt,
          "row 1 \"P\" → \"*\" in column 20 (answer typed ahead)", star - typed[1]);
    f.add("exit prompt: first character to last", kPromptTyped,
          "row 1 \"P\" → cursor to column 20 (the 19th, a blank)", typed[kPromptChars] - typed[1]);
    for (int k = 2; k <= kPromptChars; ++k)
      f.add("chirp: one prompt character", kChirp, "row 1: consecutive characters",
            typed[k] - typed[k - 1]);
    f.add("chirp: the first character's", kChirp, "row 1: \"P\" → \"l\"", typed[2] - typed[1]);
    f.add("exit lock: 3 to the prompt (≥ pause and two tones)", kLockOpens,
          "key sent → row 1 \"P\"", typed[1] - key3, Goal::floor);
    if (!last) {
      f.add("exit lock: wrong key's buzz, * to main menu", kWrongKey, "\"*\" → main menu",
            pty.until("the main menu", main_menu) - star);
    } else {
      f.add("exit lock: passcode, * to Exiting..", kRightKey, "\"*\" → row 3 \"Exiting\"",
            pty.until_row(3, "Exiting..............", 17) - star);
      pty.wait_end();
      expect_ok(pty);
    }
  }
}

void ideal_run(Figures& f, int lookups, int prompts) {
  const Schedule s = ideal_schedule(lookups, prompts);
  Pty pty([&] { write_marks(s.marks); });
  std::vector<double> seen;
  while (pty.read_once(now_ms() + 15000))
    seen.resize(pty.bytes(), pty.last_read());  // each byte of a read at that read's time
  pty.wait_end();
  if (seen.size() != s.marks.size())
    throw std::runtime_error("the ideal writer's marks went missing");
  for (const Span& span : s.spans) {
    const std::string name = span.goal == kDot || span.goal == kChirp
                                 ? "one " + fixed(span.goal, 0) + " ms step"
                                 : fixed(span.goal, 0) + " ms span";
    f.add(name, span.goal, "bytes at exact deadlines", seen[span.to] - seen[span.from]);
  }
}

SessionBytes sale_session(const std::string& program, const fs::path& items) {
  Till till(program, items);
  Pty& pty = till.pty;
  SessionBytes b;
  pty.until("the main menu", main_menu);
  pty.settle();
  b.start = pty.bytes();
  pty.send("1");
  pty.until("the sale menu", sale_menu);
  pty.send("3");
  pty.until("the sale screen", sale_screen);
  for (int code = 1; code <= 5; ++code) {
    pty.send("1");
    pty.until("the product code prompt", code_asked);
    pty.send(std::to_string(code) + "\r");
    char number[8];
    std::snprintf(number, sizeof number, "%03d ", code);
    pty.until_row(8, number);
    pty.send(" ");
    pty.until("the sale screen", sale_screen);
  }
  pty.send("2");
  pty.until("the total", total_shown);
  pty.send(" ");
  pty.until("the sale screen", sale_screen);
  pty.send("3");
  pty.until("the sale menu", sale_menu);
  pty.send("1");
  pty.until("the main menu", main_menu);
  pty.settle();
  b.sale = pty.bytes() - b.start;
  pty.send("3");
  pty.until("the whole prompt", prompt_typed(kPromptChars));
  pty.send("0");
  pty.wait_end();
  b.total = pty.bytes();
  b.exit = b.total - b.start - b.sale;
  b.writes = pty.writes();
  b.cpu_ms = pty.cpu_total_ms();
  b.last_screen = pty.screen().dump();
  expect_ok(pty);
  return b;
}

void startup_run(const std::string& program, const std::string& reference, const fs::path& items,
                 Figures& f, int runs) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  for (int run = 1; run <= runs; ++run) {
    {
      Pty pty(Command{program, {}, scratch.dir()});
      const double frame = pty.until_row(3, "Q - T - V     Quintavo      v1.00", 18);
      f.add("register: exec to first byte", 0, "first read", pty.first_byte() - pty.spawned(),
            Goal::none);
      f.add("register: exec to first frame (title box)", 0, "row 3 title", frame - pty.spawned(),
            Goal::none);
    }
    {
      Pty pty(Command{reference, {}, scratch.dir()});
      const double frame = pty.until_row(11, "Powering Up Main System Software", 5);
      f.add("minimal ncurses program: exec to the same frame", 0, "row 11 power-up",
            frame - pty.spawned(), Goal::none);
    }
    f.add("/bin/echo: exec to first byte", 0, "first read",
          first_byte_of({"/bin/echo", {"x"}, scratch.dir()}), Goal::none);
    f.add("tput clear: exec to first byte", 0, "first read",
          first_byte_of({"/usr/bin/tput", {"clear"}, scratch.dir()}), Goal::none);
  }
}

long first_run_samples(const std::string& program, const fs::path& items) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  const fs::path config = scratch.dir() / "asound.conf", tape = scratch.dir() / "tape.raw";
  std::ofstream(config) << "pcm.default {\n  type file\n  slave.pcm { type null }\n  file \""
                        << tape.string() << "\"\n  format \"raw\"\n}\n";
  {
    Command command{program, {}, scratch.dir()};
    command.env = {"ALSA_CONFIG_PATH=" + config.string()};
    Pty pty(command);
    pty.until("the main menu", main_menu, 15000);
    pty.hang_up(5000);
  }
  std::ifstream in(tape, std::ios::binary);
  std::vector<std::int16_t> samples;
  for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
  // A square wave is never 0 while it sounds.
  const auto start = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
  if (start == samples.end()) return -1;
  return std::find(start, samples.end(), 0) - start;
}

namespace {

// One system call of the traced program's first process, from `strace -f -ttt`.
struct Call {
  double at;         // seconds
  std::string text;  // the call and its result
};

// The first process's calls (a sound card's thread aside), each once (an unfinished call counts
// where it began).
std::vector<Call> read_trace(const fs::path& path) {
  std::ifstream in(path);
  std::vector<Call> calls;
  std::string line;
  long main_pid = -1;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long pid = 0;
    double at = 0;
    if (!(fields >> pid >> at)) continue;
    if (main_pid < 0) main_pid = pid;
    if (pid != main_pid) continue;
    std::string rest;
    std::getline(fields, rest);
    if (rest.find("<... ") != std::string::npos || rest.find("--- ") != std::string::npos ||
        rest.find("+++ ") != std::string::npos)
      continue;
    calls.push_back({at, rest});
  }
  return calls;
}

Command traced(const std::string& program, const fs::path& dir, const fs::path& trace) {
  return Command{"/usr/bin/strace", {"-f", "-ttt", "-s", "64", "-o", trace.string(), program}, dir};
}

bool has(const Call& c, std::string_view what) {
  return c.text.find(what) != std::string::npos;
}

// The first frame's write: the first holding a box's corner (UTF-8 of U+2554).
constexpr std::string_view kCorner = "\\342\\225\\224";

}  // namespace

StartupCalls startup_calls(const std::string& program, const fs::path& items, bool reference) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  const fs::path trace = scratch.dir() / "trace";
  {
    Pty pty(traced(program, scratch.dir(), trace));
    pty.until_row(11, "Powering Up Main System Software", 5);
    pty.pause(100);
    pty.hang_up(2000);
  }
  const std::vector<Call> calls = read_trace(trace);
  StartupCalls out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!(has(calls[i], "write(1,") && has(calls[i], kCorner))) continue;
    out.calls = static_cast<long>(i);  // execve included, the frame's write not
    out.opens = 0;
    for (std::size_t k = 0; k < i; ++k)
      out.opens += has(calls[k], "open(") || has(calls[k], "openat(");
    if (!reference)
      for (std::size_t k = i + 1; k < calls.size(); ++k)
        if (calls[k].text.rfind("ppoll(", 0) == 0 || calls[k].text.rfind(" ppoll(", 0) == 0) {
          out.to_first_wait_ms = (calls[k].at - calls[i].at) * 1e3;
          break;
        }
    break;
  }
  return out;
}

LookupCalls lookup_calls(const std::string& program, const fs::path& items) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  const fs::path trace = scratch.dir() / "trace";
  {
    Pty pty(traced(program, scratch.dir(), trace));
    pty.until("the main menu", main_menu);
    pty.send("1");
    pty.until("the sale menu", sale_menu);
    pty.send("2");
    pty.until("the product code prompt", code_asked);
    pty.send("5\r");
    pty.until("the lookup's result", lookup_result);
    pty.settle();
    pty.send(" ");
    pty.until("the sale menu", sale_menu);
    pty.hang_up(2000);
  }
  if (const char* keep = std::getenv("QV_KEEP_TRACE")) fs::copy_file(trace, keep);
  const std::vector<Call> calls = read_trace(trace);
  LookupCalls out;
  std::size_t from = 0, first_dot = 0, last_dot = 0, dots = 0, to = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    if (from == 0 && has(c, "read(0, \"2\"")) from = i;
    if (from != 0 && has(c, "write(1, \".\", 1)")) {
      // The first dot comes with the "Searching" box; each later one is a write of its own.
      if (++dots == 1) first_dot = i;
      if (dots == kDots - 1) last_dot = i;
    }
    if (last_dot != 0 && has(c, "read(0, \" \"")) {
      to = i;
      break;
    }
  }
  if (last_dot == 0 || to == 0) return out;
  out.per_dot = static_cast<double>(last_dot - first_dot) / (kDots - 2);
  out.screen = static_cast<long>(to - from + 1);
  return out;
}

bool write_big_item_file(const fs::path& path, long lines) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::vector<char> buf;
  buf.reserve(1 << 20);
  char line[128];
  for (long i = 1; i <= lines; ++i) {
    const int n = std::snprintf(line, sizeof line, "%03ld Item %-44ld %9ld\r\n", i % 1000, i,
                                100 + i % 99900);
    buf.insert(buf.end(), line, line + n);
    if (buf.size() >= (1 << 20) - 128 || i == lines) {
      if (std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) {
        std::fclose(f);
        return false;
      }
      buf.clear();
    }
  }
  return std::fclose(f) == 0;
}

namespace {

// The item file in the scratch folder as ITEMS.DAT: a hard link, or a copy where none can be made.
void link_items(const Scratch& scratch, const fs::path& items_file) {
  std::error_code linked;
  fs::create_hard_link(items_file, scratch.dir() / "ITEMS.DAT", linked);
  if (linked) fs::copy_file(items_file, scratch.dir() / "ITEMS.DAT");
}

// One lookup of the item `code`, from the sale menu back to it; `after_first_dot`, when set,
// runs as soon as the first dot shows.
LookupTimes lookup_once(Pty& pty, const std::string& code,
                        const std::function<void()>& after_first_dot = {}) {
  pty.send("2");
  pty.until("the product code prompt", code_asked);
  pty.send(code);
  pty.until("the code typed", [&](const VtScreen& v) { return v.shows(5, "Code: " + code); });
  const double enter = pty.send("\r");
  const double first_dot = pty.until("1 dot", dots_shown(1));
  if (after_first_dot) after_first_dot();
  const double last_dot = pty.until("20 dots", dots_shown(kDots), 30000);
  const double price = pty.until_row(13, "$", 0, 30000);
  pty.send(" ");
  pty.until("the sale menu", sale_menu);
  return {price - enter, last_dot - first_dot, price - first_dot, first_dot - enter};
}

// A register on the item file, at the sale menu.
struct LookupSession {
  LookupSession(const std::string& program, const fs::path& items_file)
      : pty((link_items(scratch, items_file), Command{program, {}, scratch.dir()})) {
    pty.until("the main menu", main_menu, 15000);
    pty.send("1");
    pty.until("the sale menu", sale_menu);
  }
  ~LookupSession() { pty.hang_up(2000); }
  Scratch scratch;
  Pty pty;
};

}  // namespace

LookupTimes lookup_times(const std::string& program, const fs::path& items_file, long lines) {
  LookupSession session(program, items_file);
  return lookup_once(session.pty, std::to_string(lines));
}

std::vector<double> lookups_after_stall(const std::string& program, const fs::path& items_file,
                                        long lines, double stall_ms, int lookups) {
  LookupSession session(program, items_file);
  Pty& pty = session.pty;
  const std::string code = std::to_string(lines);
  lookup_once(pty, code, [&] {
    kill(pty.pid(), SIGSTOP);
    const timespec pause{0, static_cast<long>(stall_ms * 1e6)};
    nanosleep(&pause, nullptr);
    kill(pty.pid(), SIGCONT);
  });
  std::vector<double> times;
  for (int n = 0; n < lookups; ++n) times.push_back(lookup_once(pty, code).enter_to_price);
  return times;
}

Memory lookup_memory(const std::string& program, int lines) {
  Scratch scratch;
  if (!write_item_file(scratch.dir() / "ITEMS.DAT", lines))
    throw std::runtime_error("cannot write an item file in " + scratch.dir().string());
  Pty pty(Command{program, {}, scratch.dir()});
  pty.until("the main menu", main_menu, 15000);
  pty.send("1");
  pty.until("the sale menu", sale_menu);
  pty.send("2");
  pty.until("the product code prompt", code_asked);
  pty.send(std::to_string(lines) + "\r");
  const double last_dot = pty.until("20 dots", dots_shown(kDots));
  const double result = pty.until_row(13, "$", 0, 30000);
  Memory m;
  m.find_ms = result - last_dot - kDot;
  m.hwm_kib = pty.proc_status("VmHWM");
  pty.send(" ");
  pty.until("the sale menu", sale_menu);
  pty.send("1");
  pty.until("the main menu", main_menu);
  pty.send("3");
  pty.until("the whole prompt", prompt_typed(kPromptChars));
  m.hwm_kib = std::max(m.hwm_kib, pty.proc_status("VmHWM"));
  pty.send("0");
  pty.wait_end();
  return m;
}

Idle idle_run(const std::string& program, const fs::path& items) {
  Till till(program, items);
  Pty& pty = till.pty;
  pty.until("the main menu", main_menu);
  Idle idle;
  double cpu = pty.cpu_ms(), wall = now_ms();
  pty.pause(2000);
  idle.cpu_share = 100 * (pty.cpu_ms() - cpu) / (now_ms() - wall);
  cpu = pty.cpu_ms();
  wall = now_ms();
  idle.ended = pty.hang_up(1000);
  if (idle.ended) {
    idle.status = pty.status();
  } else {
    idle.cpu_after = 100 * (pty.cpu_ms() - cpu) / (now_ms() - wall);
  }
  return idle;  // a register still running is killed with the Pty
}

}  // namespace bench
