// The signal and crash guard: the table, the handlers, and what a crash puts back.
#include "console/terminal/guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console/stop.h"

namespace con {
namespace {

// What the handlers reach: plain storage, filled before they can run.
std::atomic<bool> g_installed{false};
std::atomic<Speaker*> g_speaker{nullptr};
std::atomic<bool> g_have_terminal{false};
termios g_modes;
char g_reset[128];
std::size_t g_reset_length = 0;
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_resumed{false};
struct sigaction g_suspend_action;

void wake() {
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 0;
    (void)!write(fd, &byte, 1);  // a full pipe already wakes the waiter
  }
}

void on_stop(int sig) {
  const int saved_errno = errno;
  request_stop(128 + sig);
  wake();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  g_resized = true;
  wake();
  errno = saved_errno;
}

// The terminal given back, then the stop itself (the default action, with the signal unblocked
// for it); once continued, the register's modes again and a redraw asked for. Only
// async-signal-safe work.
void on_suspend(int sig) {
  const int saved_errno = errno;
  termios own{};
  const bool terminal = g_have_terminal.load() && tcgetattr(STDIN_FILENO, &own) == 0;
  if (terminal) {
    (void)!write(STDOUT_FILENO, g_reset, g_reset_length);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_modes);
  }
  signal(sig, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  sigset_t old;
  sigprocmask(SIG_UNBLOCK, &just, &old);
  raise(sig);  // paused here until SIGCONT
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(sig, &g_suspend_action, nullptr);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &own);
    tcflush(STDIN_FILENO, TCIFLUSH);  // what was typed at the shell meanwhile is not for us
  }
  g_resumed = true;
  wake();
  errno = saved_errno;
}

// Only async-signal-safe work: the speaker's silence, two writes to the terminal, then the
// signal again with its default action (SA_RESETHAND has put it back).
void on_crash(int sig) {
  if (Speaker* speaker = g_speaker.load()) speaker->silence_now();
  if (g_have_terminal.load()) {
    (void)!write(STDOUT_FILENO, g_reset, g_reset_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::vector<SignalGuard::Entry> SignalGuard::table() {
  std::vector<Entry> t = {
      {SIGHUP, Action::stop},    {SIGINT, Action::stop},     {SIGQUIT, Action::stop},
      {SIGTERM, Action::stop},   {SIGUSR1, Action::stop},    {SIGUSR2, Action::stop},
      {SIGPIPE, Action::stop},   {SIGALRM, Action::stop},    {SIGVTALRM, Action::stop},
      {SIGPROF, Action::stop},   {SIGXCPU, Action::stop},    {SIGIO, Action::stop},
      {SIGPWR, Action::stop},    {SIGSTKFLT, Action::stop},

      {SIGSEGV, Action::crash},  {SIGBUS, Action::crash},    {SIGFPE, Action::crash},
      {SIGILL, Action::crash},   {SIGABRT, Action::crash},   {SIGTRAP, Action::crash},
      {SIGSYS, Action::crash},

      {SIGXFSZ, Action::ignore}, {SIGWINCH, Action::resize}, {SIGTSTP, Action::suspend},
  };
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) t.push_back({sig, Action::stop});
  return t;
}

SignalGuard::SignalGuard() {
  if (g_installed.exchange(true)) throw std::logic_error("one signal guard at a time");
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_installed = false;
    throw std::runtime_error(std::string("cannot make the signal guard's pipe: ") +
                             std::strerror(errno));
  }
  g_wake_fd = wake_[1];
  sigset_t unblock;
  sigemptyset(&unblock);
  for (const Entry& e : table()) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    switch (e.action) {
      case Action::stop:
        sa.sa_handler = on_stop;
        sa.sa_flags = SA_RESTART;
        break;
      case Action::resize:
        sa.sa_handler = on_resize;
        sa.sa_flags = SA_RESTART;
        break;
      case Action::crash:
        sa.sa_handler = on_crash;
        sa.sa_flags = SA_RESETHAND;
        break;
      case Action::ignore:
        continue;  // SIGXFSZ: the guard's files::FileSizeSignalIgnored has it
      case Action::suspend:
        sa.sa_handler = on_suspend;
        sa.sa_flags = SA_RESTART;
        g_suspend_action = sa;
        break;
    }
    struct sigaction old {};
    if (sigaction(e.signal, &sa, &old) == 0) saved_.emplace_back(e.signal, old);
    sigaddset(&unblock, e.signal);
  }
  // A signal blocked by whoever started the register would never reach it.
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

SignalGuard::~SignalGuard() {
  for (auto& [sig, old] : saved_) sigaction(sig, &old, nullptr);
  g_wake_fd = -1;
  close(wake_[0]);
  close(wake_[1]);
  g_speaker = nullptr;
  g_have_terminal = false;
  g_installed = false;
}

void SignalGuard::watch_terminal(const termios& modes, std::string_view reset) {
  g_have_terminal = false;
  g_modes = modes;
  g_reset_length = std::min(reset.size(), sizeof g_reset);
  std::memcpy(g_reset, reset.data(), g_reset_length);
  g_have_terminal = true;
}

void SignalGuard::forget_terminal() {
  g_have_terminal = false;
}

SignalGuard::SpeakerWatch::SpeakerWatch(SignalGuard&, Speaker& speaker) {
  g_speaker = &speaker;
}

SignalGuard::SpeakerWatch::~SpeakerWatch() {
  g_speaker = nullptr;
}

void SignalGuard::drain() {
  char buf[64];
  while (read(wake_[0], buf, sizeof buf) > 0) {
  }
}

bool SignalGuard::take_resize() {
  return g_resized.exchange(false);
}

bool SignalGuard::take_resumed() {
  return g_resumed.exchange(false);
}

}  // namespace con
