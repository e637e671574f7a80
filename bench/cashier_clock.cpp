// The cashier's clock: the built register run in an 80x25 pseudo-terminal, driven with keys as a
// cashier would drive it, and timed from outside by the moments its output arrives. It checks
// the written timings (power-up, exit prompt, the lookup's dots, a chirp) against the sums of
// the program's own delays, counts the bytes a sale session sends to the terminal with and
// without full repaints, and takes the time from exec to the first frame and the peak memory of
// a lookup in a 1,000,000-line item file beside a 10-line one, and what a register waiting for
// a key costs and does when its terminal goes away.
//
//   cashier_clock [--runs N] [--part clock|bytes|startup|memory|idle]... [--register PATH]
//                 [--twin PATH] [--items PATH]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/item_files.h"
#include "bench/pty_screen.h"

namespace {

namespace fs = std::filesystem;
using bench::PtyScreen;

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The written timings, summed from the program's delays and tones.
constexpr double kChirp = 4 * (10 + 1);               // s(): four 10 ms tones, 1 ms after each
constexpr double kSweep = 50 * 30;                    // the rising sweep
constexpr double kMelody = 750 + 17;                  // the 16 melody tones and their pauses
constexpr double kComplete = kSweep + kMelody + 250;  // "Powering Up" to "Complete.."
constexpr double kPowerUp = kComplete + 500;          // "Powering Up" to the main menu: 3017
constexpr int kPromptChars = 19;                      // "Please enter code: "
constexpr double kPromptTyped = (kPromptChars - 1) * kChirp;  // first to last character: 792
constexpr double kPrompt = kPromptChars * kChirp;  // first character to the key wait: 836
constexpr double kLockOpens = 250 + 200 + 200;     // "3" to the prompt: a pause, two tones
constexpr double kWrongKey = 250 + 510 + 700;      // the key shown to the main menu: the buzz
constexpr double kRightKey = 250;                  // the key shown to "Exiting.............."
constexpr double kDot = 30;
constexpr int kDots = 20;
constexpr double kDotsShown = (kDots - 1) * kDot;  // first dot to the last: 570
constexpr double kSearch = kDots * kDot;           // first dot to the result: 600

const std::string kPromptText = "Please enter code: ";

// What one clock run does: lookups, then exit prompts (all but the last answered wrong).
constexpr int kLookups = 3;
constexpr int kPrompts = 3;

// ---------------------------------------------------------------------------------------------
// The register in a pseudo-terminal.

class Till {
 public:
  Till(const std::string& program, const fs::path& dir) {
    winsize ws{};
    ws.ws_row = PtyScreen::kRows;
    ws.ws_col = PtyScreen::kCols;
    std::string arg0 = fs::path(program).filename().string();
    char* argv[] = {arg0.data(), nullptr};
    std::string term = "TERM=xterm-256color", lang = "LANG=C.UTF-8", path = "PATH=/usr/bin:/bin";
    char* envp[] = {term.data(), lang.data(), path.data(), nullptr};
    spawned_ = now_ms();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv, envp);
      _exit(127);
    }
  }
  ~Till() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Till(const Till&) = delete;
  Till& operator=(const Till&) = delete;

  double spawned() const { return spawned_; }
  double first_byte() const { return first_byte_; }
  std::size_t bytes() const { return bytes_; }
  const PtyScreen& screen() const { return screen_; }
  pid_t pid() const { return pid_; }
  int status() const { return status_; }

  // Reads the output until `done` holds; the time of the read after which it first held.
  double until(const std::string& what, const std::function<bool(const PtyScreen&)>& done,
               double timeout_ms = 10000) {
    if (done(screen_)) return last_read_;
    const double deadline = now_ms() + timeout_ms;
    while (read_once(deadline))
      if (done(screen_)) return last_read_;
    throw std::runtime_error("the register never showed " + what +
                             (ended_ ? " (it ended)" : " (timed out)") + "; its screen:\n" +
                             screen_.dump());
  }
  double until_row(int row, const std::string& text, int col = 0, double timeout_ms = 10000) {
    return until(
        "'" + text + "' on row " + std::to_string(row),
        [=](const PtyScreen& s) { return s.shows(row, text, col); }, timeout_ms);
  }

  // Reads until the output has been quiet for `quiet_ms`: the frame being drawn is whole.
  void settle(double quiet_ms = 50) {
    while (read_once(now_ms() + quiet_ms)) {
    }
  }

  // Keeps reading for `ms`.
  void pause(double ms) {
    const double deadline = now_ms() + ms;
    while (read_once(deadline)) {
    }
  }

  double send(std::string_view keys) {
    const double at = now_ms();
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot send keys to the register");
    return at;
  }

  // Reads until the register closes its terminal; the time it did. Its exit status is kept.
  double wait_end(double timeout_ms = 10000) {
    const double deadline = now_ms() + timeout_ms;
    while (!ended_ && read_once(deadline)) {
    }
    if (!ended_)
      throw std::runtime_error("the register did not end; its screen:\n" + screen_.dump());
    // Ended but not yet reaped: its write count is still there to read.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0)
      writes_ = proc_field("io", "syscw");
    int st = 0;
    waitpid(pid_, &st, 0);
    reaped_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return end_time_;
  }

  // The processor time the register has used so far, in ms (user and system).
  double cpu_ms() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // Closes the terminal's far end, as a closed window or a dropped line does. The register
  // should end by itself; true when it did within `timeout_ms`.
  bool hang_up(double timeout_ms) {
    close(master_);
    master_ = -1;
    ended_ = true;
    const double deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      }
      usleep(5000);
    }
    return false;
  }

  // The write(2) calls the register made in all, known once it has ended.
  long writes() const { return writes_; }

  // A field of /proc/PID/status in kB (VmHWM, VmRSS, Threads), -1 when missing.
  long proc_status(const std::string& field) const { return proc_field("status", field); }

 private:
  long proc_field(const std::string& file, const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/" + file);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
  }

  // One wait for output and one read; false when the deadline passed or the terminal closed.
  bool read_once(double deadline) {
    if (ended_) return false;
    const double left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd pfd{master_, POLLIN, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(left) + 1);
    if (rc <= 0) return rc < 0 && errno == EINTR;
    const double at = now_ms();
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      ended_ = true;
      end_time_ = at;
      return false;
    }
    if (bytes_ == 0) first_byte_ = at;
    bytes_ += static_cast<std::size_t>(n);
    last_read_ = at;
    screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  PtyScreen screen_;
  double spawned_ = 0, first_byte_ = 0, last_read_ = 0, end_time_ = 0;
  std::size_t bytes_ = 0;
  bool ended_ = false, reaped_ = false;
  int status_ = -1;
  long writes_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Figures: samples against a goal.

// How a figure is judged: against the written time within 1 % and never short; only never
// short (a key's way into the register is part of it); or not at all (a reference, a count).
enum class Goal { exact, floor, none };

struct Figure {
  std::string name;
  double goal = 0;  // the written time
  Goal kind = Goal::exact;
  std::string marker;  // what was watched
  std::vector<double> samples;

  double min() const { return *std::min_element(samples.begin(), samples.end()); }
  double max() const { return *std::max_element(samples.begin(), samples.end()); }
  double median() const {
    std::vector<double> s = samples;
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  std::string goal_text() const {
    switch (kind) {
      case Goal::exact:
        return fixed(goal, 0) + " ms, ≤ +1 %";
      case Goal::floor:
        return "≥ " + fixed(goal, 0) + " ms";
      case Goal::none:
        break;
    }
    return "-";
  }
  // Judged beside `ideal`, the same span written by an ideal writer through the same kind of
  // pseudo-terminal in the same run: a shortfall the ideal writer shows too is the noise of the
  // machine's pty and timers, not the register's.
  std::string verdict(const Figure* ideal) const {
    if (samples.empty()) return "no samples";
    if (kind == Goal::none) return "-";
    std::string out;
    const double shortfall = goal - min();
    if (shortfall > 0) {
      const double noise = ideal != nullptr ? goal - ideal->min() : 0;
      out = (shortfall <= noise ? "short by " : "SHORT by ") + fixed(shortfall, 3) + " ms";
      if (ideal != nullptr) out += " (ideal writer: " + fixed(std::max(noise, 0.0), 3) + ")";
    }
    const double over = max() - goal * 1.01;
    if (kind == Goal::exact && over > 0) {
      const double noise = ideal != nullptr ? ideal->max() - goal * 1.01 : 0;
      if (!out.empty()) out += "; ";
      out += (over <= noise ? "past 1 % by " : "LONG, past 1 % by ") + fixed(over, 3) + " ms";
      if (ideal != nullptr) out += " (ideal writer: " + fixed(std::max(noise, 0.0), 3) + ")";
    }
    return out.empty() ? "met" : out;
  }
  static std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
  }
};

class Figures {
 public:
  void add(const std::string& name, double goal, const std::string& marker, double sample,
           Goal kind = Goal::exact) {
    auto [it, fresh] = index_.try_emplace(name, order_.size());
    if (fresh) order_.push_back(Figure{name, goal, kind, marker, {}});
    order_[it->second].samples.push_back(sample);
  }
  static std::string signed_ms(double v) { return (v >= 0 ? "+" : "") + Figure::fixed(v, 3); }

  // The figure of the same written time, if there is one.
  const Figure* with_goal(double goal) const {
    for (const Figure& f : order_)
      if (f.goal == goal && !f.samples.empty()) return &f;
    return nullptr;
  }
  void print(const std::string& title, const Figures* ideal = nullptr) const {
    std::printf("\n%s\n\n", title.c_str());
    std::printf(
        "| figure | goal | min | median | max | n | ideal writer min / median / max | "
        "median − goal: this / ideal | verdict | marker |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Figure& f : order_) {
      const Figure* ref =
          ideal != nullptr && f.kind == Goal::exact ? ideal->with_goal(f.goal) : nullptr;
      std::string ref_text = "-", median_text = "-";
      if (f.kind != Goal::none) median_text = signed_ms(f.median() - f.goal);
      if (ref != nullptr) {
        ref_text = Figure::fixed(ref->min(), 3) + " / " + Figure::fixed(ref->median(), 3) + " / " +
                   Figure::fixed(ref->max(), 3);
        median_text += " / " + signed_ms(ref->median() - ref->goal);
      }
      std::printf("| %s | %s | %.3f | %.3f | %.3f | %zu | %s | %s | %s | %s |\n", f.name.c_str(),
                  f.goal_text().c_str(), f.min(), f.median(), f.max(), f.samples.size(),
                  ref_text.c_str(), median_text.c_str(), f.verdict(ref).c_str(), f.marker.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::vector<Figure> order_;
  std::map<std::string, std::size_t> index_;
};

// ---------------------------------------------------------------------------------------------
// Scratch folders and item files.

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/quintavo-clock-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    dir_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

void write_items(const fs::path& path, int lines) {
  if (!bench::write_item_file(path, lines))
    throw std::runtime_error("cannot write " + path.string());
}

// The screens the scripts wait for.
bool main_menu(const PtyScreen& s) {
  return s.shows(12, "1. Point of Sales", 13) && s.shows(19, "Selection:", 13);
}
bool sale_menu(const PtyScreen& s) {
  return s.shows(5, "2. Lookup");
}
bool sale_screen(const PtyScreen& s) {
  return s.shows(5, "1. Continue/Add");
}
bool code_asked(const PtyScreen& s) {
  return s.shows(5, "Enter Product Code:");
}
// The first k characters of the exit prompt shown, the cursor after them (a blank shows only
// as the cursor moving on).
std::function<bool(const PtyScreen&)> prompt_typed(int k) {
  return [k](const PtyScreen& s) {
    return s.shows(1, kPromptText.substr(0, k), 1) && s.cursor_row() == 1 &&
           s.cursor_col() == k + 1;
  };
}
std::function<bool(const PtyScreen&)> dots_shown(int k) {
  return [k](const PtyScreen& s) { return s.shows(8, "Searching" + std::string(k, '.'), 12); };
}
bool lookup_result(const PtyScreen& s) {
  return s.shows(13, "$") || s.shows(13, "Not Found");
}

// ---------------------------------------------------------------------------------------------
// 1. The cashier's clock.

void clock_run(const std::string& program, const fs::path& items, Figures& f, int lookups,
               int prompts) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  Till till(program, scratch.dir());

  const double frame = till.until_row(3, "Q - T - V     Quintavo      v1.00", 18);
  f.add("exec to first byte", 0, "first read", till.first_byte() - till.spawned(), Goal::none);
  f.add("exec to first frame (title box)", 0, "row 3 title", frame - till.spawned(), Goal::none);
  const double power = till.until_row(11, "Powering Up Main System Software. Please Hold...", 5);
  const double complete = till.until_row(12, "Complete..", 5);
  const double menu = till.until("the main menu", main_menu);
  f.add("power-up: Powering Up to main menu", kPowerUp,
        "row 11 \"Powering Up\" → row 12 \"1. Point of Sales\"", menu - power);
  f.add("power-up: Powering Up to Complete..", kComplete, "row 11 → row 12 \"Complete..\"",
        complete - power);
  f.add("register threads (1 = no sound-card thread)", 0, "/proc/PID/status",
        static_cast<double>(till.proc_status("Threads")), Goal::none);

  const double key1 = till.send("1");
  f.add("main menu 1 to sale menu (a chirp and the reaction)", kChirp, "key sent → row 5",
        till.until("the sale menu", sale_menu) - key1, Goal::floor);
  for (int n = 0; n < lookups; ++n) {
    till.send("2");
    till.until("the product code prompt", code_asked);
    till.send("5\r");
    double dot[kDots + 1];
    for (int k = 1; k <= kDots; ++k)
      dot[k] = till.until(std::to_string(k) + " dots", dots_shown(k));
    const double result = till.until("the lookup's result", lookup_result);
    f.add("lookup: first dot to result", kSearch, "row 8 \"Searching.\" → row 13 result",
          result - dot[1]);
    f.add("lookup: first dot to last", kDotsShown, "row 8: 1st \".\" → 20th \".\"",
          dot[kDots] - dot[1]);
    for (int k = 2; k <= kDots; ++k)
      f.add("lookup: one dot", kDot, "row 8: consecutive \".\"", dot[k] - dot[k - 1]);
    f.add("lookup: the first dot's step", kDot, "row 8: 1st → 2nd \".\"", dot[2] - dot[1]);
    till.send(" ");
    till.until("the sale menu", sale_menu);
  }
  till.send("1");
  till.until("the main menu", main_menu);

  for (int n = 0; n < prompts; ++n) {
    const bool last = n == prompts - 1;
    const double key3 = till.send("3");
    double typed[kPromptChars + 1];
    for (int k = 1; k <= kPromptChars; ++k) {
      typed[k] = till.until(std::to_string(k) + " prompt characters", prompt_typed(k));
      // The answer typed ahead, while the prompt is still coming: the register keeps it, and
      // shows "*" for it the moment its key wait begins, after the 19th chirp.
      if (k == 7) till.send(last ? "0" : "x");
    }
    const double star = till.until_row(1, "*", kPromptChars + 1);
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
            till.until("the main menu", main_menu) - star);
    } else {
      f.add("exit lock: passcode, * to Exiting..", kRightKey, "\"*\" → row 3 \"Exiting\"",
            till.until_row(3, "Exiting..............", 17) - star);
      till.wait_end();
      if (till.status() != 0)
        throw std::runtime_error("the register ended with status " + std::to_string(till.status()));
    }
  }
}

// The ideal writer: a child in the same kind of pseudo-terminal writing one byte at each of a
// list of absolute deadlines (clock_nanosleep, TIMER_ABSTIME), read by the same loop. Its spans
// are the written times exactly, so what the reader sees of them is the machine's noise.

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

void ideal_run(Figures& f, int lookups, int prompts) {
  const Schedule s = ideal_schedule(lookups, prompts);
  winsize ws{};
  ws.ws_row = PtyScreen::kRows;
  ws.ws_col = PtyScreen::kCols;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const double base =
        static_cast<double>(start.tv_sec) * 1e3 + static_cast<double>(start.tv_nsec) / 1e6;
    for (double at : s.marks) {
      const double when = base + at;
      timespec ts;
      ts.tv_sec = static_cast<time_t>(when / 1e3);
      ts.tv_nsec = static_cast<long>((when - static_cast<double>(ts.tv_sec) * 1e3) * 1e6);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
      }
      if (write(STDOUT_FILENO, "a", 1) != 1) _exit(1);
    }
    _exit(0);
  }
  std::vector<double> seen;
  char buf[256];
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 15000) <= 0) break;
    const double at = now_ms();
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) seen.push_back(at);
  }
  waitpid(pid, nullptr, 0);
  close(master);
  if (seen.size() != s.marks.size())
    throw std::runtime_error("the ideal writer's marks went missing");
  for (const Span& span : s.spans) {
    const std::string name = span.goal == kDot || span.goal == kChirp
                                 ? "one " + Figure::fixed(span.goal, 0) + " ms step"
                                 : Figure::fixed(span.goal, 0) + " ms span";
    f.add(name, span.goal, "bytes at exact deadlines", seen[span.to] - seen[span.from]);
  }
}

// ---------------------------------------------------------------------------------------------
// 2. What the terminal receives.

struct SessionBytes {
  std::size_t start = 0, sale = 0, exit = 0, total = 0;
  long writes = 0;  // the register's write(2) calls, the journal's five appends among them
  std::string last_screen;
};

SessionBytes sale_session(const std::string& program, const fs::path& items) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  Till till(program, scratch.dir());
  SessionBytes b;
  till.until("the main menu", main_menu);
  till.settle();
  b.start = till.bytes();
  till.send("1");
  till.until("the sale menu", sale_menu);
  till.send("3");
  till.until("the sale screen", sale_screen);
  for (int code = 1; code <= 5; ++code) {
    till.send("1");
    till.until("the product code prompt", code_asked);
    till.send(std::to_string(code) + "\r");
    char number[8];
    std::snprintf(number, sizeof number, "%03d ", code);
    till.until_row(8, number);
    till.send(" ");
    till.until("the sale screen", sale_screen);
  }
  till.send("2");
  till.until("the total", [](const PtyScreen& s) {
    for (int row = 1; row <= PtyScreen::kRows; ++row)
      if (s.shows(row, "Total.....")) return true;
    return false;
  });
  till.send(" ");
  till.until("the sale screen", sale_screen);
  till.send("3");
  till.until("the sale menu", sale_menu);
  till.send("1");
  till.until("the main menu", main_menu);
  till.settle();
  b.sale = till.bytes() - b.start;
  till.send("3");
  till.until("the whole prompt", prompt_typed(kPromptChars));
  till.send("0");
  till.wait_end();
  b.total = till.bytes();
  b.exit = b.total - b.start - b.sale;
  b.writes = till.writes();
  b.last_screen = till.screen().dump();
  if (till.status() != 0)
    throw std::runtime_error("the register ended with status " + std::to_string(till.status()));
  return b;
}

// ---------------------------------------------------------------------------------------------
// 3. Start-up beside plain programs, and peak memory.

double first_byte_of(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& dir) {
  winsize ws{};
  ws.ws_row = PtyScreen::kRows;
  ws.ws_col = PtyScreen::kCols;
  std::vector<std::string> store = args;
  store.insert(store.begin(), program);
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string term = "TERM=xterm-256color", lang = "LANG=C.UTF-8", path = "PATH=/usr/bin:/bin";
  char* envp[] = {term.data(), lang.data(), path.data(), nullptr};
  int master = -1;
  const double spawned = now_ms();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp);
    _exit(127);
  }
  pollfd pfd{master, POLLIN, 0};
  double first = -1;
  if (poll(&pfd, 1, 5000) > 0) first = now_ms() - spawned;
  char buf[4096];
  while (read(master, buf, sizeof buf) > 0) {
  }
  waitpid(pid, nullptr, 0);
  close(master);
  return first;
}

struct Memory {
  long hwm_kib = 0;
  double find_ms = 0;  // the last dot's 30 ms aside, what the result waits for: the scan
};

Memory lookup_memory(const std::string& program, int lines) {
  Scratch scratch;
  write_items(scratch.dir() / "ITEMS.DAT", lines);
  Till till(program, scratch.dir());
  till.until("the main menu", main_menu, 15000);
  till.send("1");
  till.until("the sale menu", sale_menu);
  till.send("2");
  till.until("the product code prompt", code_asked);
  till.send(std::to_string(lines) + "\r");
  const double last_dot = till.until("20 dots", dots_shown(kDots));
  const double result = till.until_row(13, "$", 0, 30000);
  Memory m;
  m.find_ms = result - last_dot - kDot;
  m.hwm_kib = till.proc_status("VmHWM");
  till.send(" ");
  till.until("the sale menu", sale_menu);
  till.send("1");
  till.until("the main menu", main_menu);
  till.send("3");
  till.until("the whole prompt", prompt_typed(kPromptChars));
  m.hwm_kib = std::max(m.hwm_kib, till.proc_status("VmHWM"));
  till.send("0");
  till.wait_end();
  return m;
}

// 4. Waiting: the processor time a register waiting for a key takes, and what it does when its
// terminal goes away while it waits.

struct Idle {
  double cpu_share = 0;  // processor time / wall time at the main menu, in %
  bool ended = false;    // ended by itself after the hang-up
  int status = -1;       // its exit status then
  double cpu_after = 0;  // processor share in the second after the hang-up, in %
};

Idle idle_run(const std::string& program, const fs::path& items) {
  Scratch scratch;
  fs::copy_file(items, scratch.dir() / "ITEMS.DAT");
  Till till(program, scratch.dir());
  till.until("the main menu", main_menu);
  Idle idle;
  double cpu = till.cpu_ms(), wall = now_ms();
  till.pause(2000);
  idle.cpu_share = 100 * (till.cpu_ms() - cpu) / (now_ms() - wall);
  cpu = till.cpu_ms();
  wall = now_ms();
  idle.ended = till.hang_up(1000);
  if (idle.ended) {
    idle.status = till.status();
  } else {
    idle.cpu_after = 100 * (till.cpu_ms() - cpu) / (now_ms() - wall);
  }
  return idle;  // a register still running is killed with the Till
}

// ---------------------------------------------------------------------------------------------

struct Options {
  int runs = 5;
  std::set<std::string> parts;
  std::string program = QV_REGISTER;
  std::string twin = QV_TWIN;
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
    else if (a == "--items")
      o.items = value();
    else
      throw std::runtime_error("unknown option " + a);
  }
  if (o.parts.empty()) o.parts = {"clock", "bytes", "startup", "memory", "idle"};
  return o;
}

int run(const Options& o) {
  std::printf("# The cashier's clock\n\nregister: %s\nfull-repaint twin: %s\nitems: %s\n",
              o.program.c_str(), o.twin.c_str(), o.items.c_str());
  std::printf("timings in ms on CLOCK_MONOTONIC, taken at each read of the pty; %d runs\n", o.runs);

  if (o.parts.count("clock") != 0) {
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

  if (o.parts.count("bytes") != 0) {
    std::fprintf(stderr, "bytes: the sale session, twice each\n");
    const SessionBytes normal = sale_session(o.program, o.items);
    const SessionBytes again = sale_session(o.program, o.items);
    const SessionBytes full = sale_session(o.twin, o.items);
    const SessionBytes full_again = sale_session(o.twin, o.items);
    std::printf("\n## What the terminal receives: a five-item sale session\n\n");
    std::printf(
        "| program | start-up to main menu | the sale (1 … back at main menu) | exit lock | "
        "total bytes | again | write(2) calls |\n|---|---|---|---|---|---|---|\n");
    std::printf("| register (changed cells) | %zu | %zu | %zu | %zu | %zu | %ld |\n", normal.start,
                normal.sale, normal.exit, normal.total, again.total, normal.writes);
    std::printf("| full-repaint twin | %zu | %zu | %zu | %zu | %zu | %ld |\n", full.start,
                full.sale, full.exit, full.total, full_again.total, full.writes);
    std::printf("\nfull repaint / changed cells: %.1f× in all, %.1f× for the sale\n",
                static_cast<double>(full.total) / static_cast<double>(normal.total),
                static_cast<double>(full.sale) / static_cast<double>(normal.sale));
    std::printf("last screens alike: %s\n", normal.last_screen == full.last_screen ? "yes" : "NO");
    std::printf("\nthe last screen:\n\n```\n%s```\n", normal.last_screen.c_str());
  }

  if (o.parts.count("startup") != 0) {
    std::fprintf(stderr, "startup: exec to first output\n");
    Scratch scratch;
    fs::copy_file(o.items, scratch.dir() / "ITEMS.DAT");
    Figures f;
    for (int run = 1; run <= std::max(o.runs, 5); ++run) {
      Till till(o.program, scratch.dir());
      const double frame = till.until_row(3, "Q - T - V     Quintavo      v1.00", 18);
      f.add("register: exec to first byte", 0, "first read", till.first_byte() - till.spawned(),
            Goal::none);
      f.add("register: exec to first frame (title box)", 0, "row 3 title", frame - till.spawned(),
            Goal::none);
      f.add("/bin/echo: exec to first byte", 0, "first read",
            first_byte_of("/bin/echo", {"x"}, scratch.dir()), Goal::none);
      f.add("tput clear: exec to first byte", 0, "first read",
            first_byte_of("/usr/bin/tput", {"clear"}, scratch.dir()), Goal::none);
    }
    f.print("## Start-up (sounds aside: the first frame comes before the first tone)");
  }

  if (o.parts.count("memory") != 0) {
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

  if (o.parts.count("idle") != 0) {
    std::fprintf(stderr, "idle: waiting at the main menu, then the terminal closed\n");
    std::printf("\n## Waiting for a key, and a terminal that goes away\n\n");
    std::printf(
        "| program | processor time at the main menu | after the terminal closes |\n"
        "|---|---|---|\n");
    for (const auto& [label, program] : {std::pair<std::string, std::string>{"register", o.program},
                                         {"full-repaint twin", o.twin}}) {
      const Idle idle = idle_run(program, o.items);
      std::string after = idle.ended
                              ? "ended within 1 s, status " + std::to_string(idle.status)
                              : "STILL RUNNING after 1 s, " + Figure::fixed(idle.cpu_after, 0) +
                                    " % of a processor (killed)";
      std::printf("| %s | %.2f %% | %s |\n", label.c_str(), idle.cpu_share, after.c_str());
    }
  }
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
