// The signal and crash guard: one table for every signal that would end the register, what each
// does, and a crash that never calls a speaker that is gone.
#include "console/terminal/guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "console/stop.h"

namespace con {
namespace {

using Action = SignalGuard::Action;

std::map<int, Action> table() {
  std::map<int, Action> m;
  for (const auto& e : SignalGuard::table()) m[e.signal] = e.action;
  return m;
}

TEST(SignalGuard, TheTableHoldsEverySignalThatWouldEndTheRegister) {
  // Default actions that do not end a process, and the two that cannot be caught.
  const std::set<int> left_alone = {SIGCHLD, SIGCONT, SIGURG, SIGTTIN, SIGTTOU, SIGKILL, SIGSTOP};
  const auto t = table();
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (sig > SIGSYS && sig < SIGRTMIN) continue;  // kept by the C library for its threads
    const char* name = sigabbrev_np(sig) ? sigabbrev_np(sig) : "RT";
    if (left_alone.count(sig)) {
      EXPECT_EQ(t.count(sig), 0u) << "SIG" << name << " (" << sig << ")";
    } else {
      EXPECT_EQ(t.count(sig), 1u) << "SIG" << name << " (" << sig << ") is not handled";
    }
  }
  EXPECT_EQ(t.at(SIGXFSZ), Action::ignore);
  EXPECT_EQ(t.at(SIGWINCH), Action::resize);
  EXPECT_EQ(t.at(SIGTSTP), Action::suspend);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    EXPECT_EQ(t.at(sig), Action::crash) << sig;
}

// A stop signal asks the register to stop with 128 + n and wakes its wait; SIGXFSZ changes
// nothing; the process goes on in both cases.
TEST(SignalGuard, StopSignalsAskForAStopAndWakeTheWait) {
  SignalGuard guard;
  for (const auto& [sig, action] : table()) {
    if (action != Action::stop) continue;
    clear_stop();
    guard.drain();
    ASSERT_EQ(raise(sig), 0) << sig;
    EXPECT_EQ(stop_status(), 128 + sig) << sig;
    pollfd pfd{guard.wake_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1) << sig;
  }
  clear_stop();
  guard.drain();
  ASSERT_EQ(raise(SIGXFSZ), 0);
  EXPECT_EQ(stop_status(), 0);
  // The first request stands.
  raise(SIGTERM);
  raise(SIGHUP);
  EXPECT_EQ(stop_status(), 128 + SIGTERM);
  clear_stop();
}

// What each signal does to a process holding the guard, judged from outside the process: the
// rows are written here, not read back from the guard's own table. SIGXFSZ comes as the kernel
// sends it, from a write past the file-size limit, which must fail instead.
TEST(SignalGuard, EachSignalDoesWhatTheRegisterNeeds) {
  enum class Seen { stop_asked, killed, paused_then_redrawn, resized, nothing };
  const struct {
    int signal;
    Seen seen;
  } rows[] = {
      {SIGHUP, Seen::stop_asked},    {SIGINT, Seen::stop_asked},
      {SIGQUIT, Seen::stop_asked},   {SIGTERM, Seen::stop_asked},
      {SIGUSR1, Seen::stop_asked},   {SIGUSR2, Seen::stop_asked},
      {SIGPIPE, Seen::stop_asked},   {SIGALRM, Seen::stop_asked},
      {SIGVTALRM, Seen::stop_asked}, {SIGPROF, Seen::stop_asked},
      {SIGXCPU, Seen::stop_asked},   {SIGIO, Seen::stop_asked},
      {SIGPWR, Seen::stop_asked},    {SIGSTKFLT, Seen::stop_asked},
      {SIGRTMIN, Seen::stop_asked},  {SIGRTMAX, Seen::stop_asked},
      {SIGSEGV, Seen::killed},       {SIGABRT, Seen::killed},
      {SIGBUS, Seen::killed},        {SIGFPE, Seen::killed},
      {SIGILL, Seen::killed},        {SIGTRAP, Seen::killed},
      {SIGSYS, Seen::killed},        {SIGTSTP, Seen::paused_then_redrawn},
      {SIGWINCH, Seen::resized},     {SIGXFSZ, Seen::nothing},
      {SIGCHLD, Seen::nothing},      {SIGCONT, Seen::nothing},
      {SIGURG, Seen::nothing},
  };
  for (const auto& row : rows) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);  // a stop is not discarded (see SuspendPausesThenAsksForARedraw)
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      SignalGuard guard;
      if (row.signal == SIGXFSZ) {
        FILE* f = tmpfile();
        const rlimit none{0, 0};
        if (f == nullptr || setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(20);
        if (write(fileno(f), "x", 1) != -1 || errno != EFBIG) _exit(21);
      } else {
        raise(row.signal);
      }
      if (stop_status() == 128 + row.signal) _exit(10);
      if (stop_status() != 0) _exit(22);
      const bool resized = guard.take_resize(), resumed = guard.take_resumed();
      _exit(resumed ? 11 : resized ? 12 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    bool paused = false;
    if (WIFSTOPPED(status)) {
      paused = true;
      kill(child, SIGCONT);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    Seen seen = Seen::nothing;
    if (WIFSIGNALED(status) && WTERMSIG(status) == row.signal) {
      seen = Seen::killed;
    } else if (WIFEXITED(status)) {
      switch (WEXITSTATUS(status)) {
        case 10:
          seen = Seen::stop_asked;
          break;
        case 11:
          seen = paused ? Seen::paused_then_redrawn : Seen::nothing;
          break;
        case 12:
          seen = Seen::resized;
          break;
        case 13:
          seen = Seen::nothing;
          break;
        default:
          ADD_FAILURE() << sigabbrev_np(row.signal) << ": the child's check "
                        << WEXITSTATUS(status);
      }
    } else {
      ADD_FAILURE() << sigabbrev_np(row.signal) << ": ended with status " << status;
    }
    EXPECT_EQ(static_cast<int>(seen), static_cast<int>(row.seen))
        << "SIG" << (sigabbrev_np(row.signal) ? sigabbrev_np(row.signal) : "RT") << " ("
        << row.signal << ")";
  }
}

TEST(SignalGuard, OneGuardAtATimeAndTheOldActionsComeBack) {
  struct sigaction before {};
  sigaction(SIGUSR1, nullptr, &before);
  {
    SignalGuard guard;
    EXPECT_THROW(SignalGuard second, std::logic_error);
  }
  struct sigaction after {};
  sigaction(SIGUSR1, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  SignalGuard again;  // and a new one may be made
}

// SIGTSTP pauses the register as it would have; once continued it goes on, its wait woken and a
// redraw asked for once.
TEST(SignalGuard, SuspendPausesThenAsksForARedraw) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent (this test) is in another group of the session: the
    // kernel discards a stop sent to an orphaned group, which the test's own may be under CI.
    setpgid(0, 0);
    SignalGuard guard;
    raise(SIGTSTP);
    pollfd pfd{guard.wake_fd(), POLLIN, 0};
    const bool woken = poll(&pfd, 1, 0) == 1;
    const bool once = guard.take_resumed() && !guard.take_resumed();
    _exit(woken && once && stop_status() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A speaker that says on standard error when it is silenced.
struct TellingSpeaker final : Speaker {
  void sound(std::uint16_t, Nanos) override {}
  void nosound(Nanos) override {}
  void silence_now() noexcept override {
    static const char kText[] = "silenced\n";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
  }
  const char* name() const override { return "telling"; }
};

TEST(SignalGuardDeathTest, ACrashSilencesTheSpeakerAndEndsWithItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    EXPECT_EXIT(
        {
          SignalGuard guard;
          TellingSpeaker speaker;
          SignalGuard::SpeakerWatch watch(guard, speaker);
          raise(sig);
        },
        ::testing::KilledBySignal(sig), "silenced")
        << sig;
  }
}

TEST(SignalGuardDeathTest, ACrashAfterTheSpeakerWentNeverCallsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The speaker's memory stays (it lives in a buffer), so a call through a pointer kept to it
  // shows on standard error instead of going unseen.
  alignas(TellingSpeaker) static unsigned char room[sizeof(TellingSpeaker)];
  EXPECT_EXIT(
      {
        SignalGuard guard;
        {
          auto* speaker = new (room) TellingSpeaker;
          SignalGuard::SpeakerWatch watch(guard, *speaker);
        }
        auto* gone = std::launder(reinterpret_cast<TellingSpeaker*>(room));
        gone->~TellingSpeaker();
        raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), ::testing::Not(::testing::HasSubstr("silenced")));
}

}  // namespace
}  // namespace con
