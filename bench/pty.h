// A program run in an 80x25 pseudo-terminal and read from outside: every read of its output is
// timed on CLOCK_MONOTONIC and fed to a terminal model, so the caller waits for "row R shows T"
// and gets the moment of the read after which it first did.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/vt_screen.h"

namespace bench {

double now_ms();  // CLOCK_MONOTONIC in milliseconds

// What to run: a program with its arguments, in a folder, with TERM=xterm-256color, LANG, a
// plain PATH and `env` (NAME=value each) as its whole environment.
struct Command {
  std::string program;
  std::vector<std::string> args;
  std::filesystem::path dir = ".";
  std::string lang = "C.UTF-8";
  std::vector<std::string> env = {};
};

class Pty {
 public:
  explicit Pty(const Command& command);
  // Runs `child` in the new process instead of a program; the process ends when it returns.
  explicit Pty(const std::function<void()>& child);
  ~Pty();  // a child still running is killed
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  double spawned() const { return spawned_; }
  double first_byte() const { return first_byte_; }
  double last_read() const { return last_read_; }
  std::size_t bytes() const { return bytes_; }
  const VtScreen& screen() const { return screen_; }
  pid_t pid() const { return pid_; }
  int status() const { return status_; }  // the exit status, 128 + signal when killed

  // Reads the output until `done` holds; the time of the read after which it first held.
  // Throws, with the screen, when the deadline passes or the terminal closes first.
  double until(const std::string& what, const std::function<bool(const VtScreen&)>& done,
               double timeout_ms = 10000);
  double until_row(int row, const std::string& text, int col = 0, double timeout_ms = 10000);
  // Reads until the output has been quiet for `quiet_ms`: the frame being drawn is whole.
  void settle(double quiet_ms = 50);
  // Keeps reading for `ms`.
  void pause(double ms);
  // One wait for output and one read; false when the deadline passed or the terminal closed.
  bool read_once(double deadline);

  // Writes keys to the terminal; the time just before.
  double send(std::string_view keys);

  // Reads until the child closes its terminal and reaps it; the time the terminal closed.
  double wait_end(double timeout_ms = 10000);
  // Closes the terminal's far end, as a closed window or a dropped line does; true when the
  // child ended by itself within `timeout_ms`.
  bool hang_up(double timeout_ms);

  // The processor time (user and system) used so far, in ms, from /proc (clock ticks).
  double cpu_ms() const;
  // Known once the child has ended: its write(2) calls, and its processor time in ms to the
  // microsecond (from wait4).
  long writes() const { return writes_; }
  double cpu_total_ms() const { return cpu_total_ms_; }
  // A field of /proc/PID/status in kB (VmHWM, VmRSS) or as a count (Threads), -1 when missing.
  long proc_status(const std::string& field) const { return proc_field("status", field); }

 private:
  void start(const std::function<void()>& child);
  void reap(int options);
  long proc_field(const std::string& file, const std::string& field) const;

  pid_t pid_ = -1;
  int master_ = -1;
  VtScreen screen_;
  double spawned_ = 0, first_byte_ = 0, last_read_ = 0, end_time_ = 0;
  std::size_t bytes_ = 0;
  bool ended_ = false, reaped_ = false;
  int status_ = -1;
  long writes_ = -1;
  double cpu_total_ms_ = -1;
};

}  // namespace bench
