// The pseudo-terminal driver: forkpty, timed reads fed to the terminal model, keys, the end.
#include "bench/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace bench {

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

Pty::Pty(const Command& command) {
  // Everything the child needs is made before the fork: it only changes folder and execs.
  std::vector<std::string> store = command.args;
  store.insert(store.begin(), std::filesystem::path(command.program).filename().string());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=" + command.lang,
                                  "PATH=/usr/bin:/bin"};
  env.insert(env.end(), command.env.begin(), command.env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = command.dir.string();
  start([&] {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(command.program.c_str(), argv.data(), envp.data());
    _exit(127);
  });
}

Pty::Pty(const std::function<void()>& child) {
  start([&] {
    child();
    _exit(0);
  });
}

void Pty::start(const std::function<void()>& child) {
  winsize ws{};
  ws.ws_row = VtScreen::kRows;
  ws.ws_col = VtScreen::kCols;
  spawned_ = now_ms();
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    child();
    _exit(127);
  }
}

Pty::~Pty() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

double Pty::until(const std::string& what, const std::function<bool(const VtScreen&)>& done,
                  double timeout_ms) {
  if (done(screen_)) return last_read_;
  const double deadline = now_ms() + timeout_ms;
  while (read_once(deadline))
    if (done(screen_)) return last_read_;
  throw std::runtime_error("the program never showed " + what +
                           (ended_ ? " (it ended)" : " (timed out)") + "; its screen:\n" +
                           screen_.dump());
}

double Pty::until_row(int row, const std::string& text, int col, double timeout_ms) {
  return until(
      "'" + text + "' on row " + std::to_string(row),
      [&](const VtScreen& s) { return s.shows(row, text, col); }, timeout_ms);
}

void Pty::settle(double quiet_ms) {
  while (read_once(now_ms() + quiet_ms)) {
  }
}

void Pty::pause(double ms) {
  const double deadline = now_ms() + ms;
  while (read_once(deadline)) {
  }
}

double Pty::send(std::string_view keys) {
  const double at = now_ms();
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot send keys to the program");
  return at;
}

double Pty::wait_end(double timeout_ms) {
  const double deadline = now_ms() + timeout_ms;
  while (!ended_ && read_once(deadline)) {
  }
  if (!ended_) throw std::runtime_error("the program did not end; its screen:\n" + screen_.dump());
  // Ended but not yet reaped: its write count is still there to read.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0)
    writes_ = proc_field("io", "syscw");
  reap(0);
  return end_time_;
}

bool Pty::hang_up(double timeout_ms) {
  close(master_);
  master_ = -1;
  ended_ = true;
  const double deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    reap(WNOHANG);
    if (reaped_) return true;
    usleep(5000);
  }
  return false;
}

void Pty::reap(int options) {
  int st = 0;
  rusage ru{};
  if (wait4(pid_, &st, options, &ru) != pid_) return;
  reaped_ = true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  cpu_total_ms_ = ms(ru.ru_utime) + ms(ru.ru_stime);
}

double Pty::cpu_ms() const {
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

long Pty::proc_field(const std::string& file, const std::string& field) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

bool Pty::read_once(double deadline) {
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

}  // namespace bench
