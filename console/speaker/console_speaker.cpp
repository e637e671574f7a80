// The virtual console's speaker: KIOCSOUND takes the divisor of the PC's 1.19318 MHz timer.
#include "console/speaker/console_speaker.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace con {
namespace {
constexpr unsigned long kTimerHz = 1193180;

// KDGETMODE answers only on a virtual console; KIOCSOUND then says whether this process may
// sound it (its own terminal, or CAP_SYS_TTY_CONFIG).
bool may_sound(int fd) {
  int mode = 0;
  return isatty(fd) && ioctl(fd, KDGETMODE, &mode) == 0 && ioctl(fd, KIOCSOUND, 0) == 0;
}
}  // namespace

std::unique_ptr<ConsoleSpeaker> ConsoleSpeaker::open(const std::vector<int>& fds) {
  for (const int fd : fds) {
    if (fd < 0 || !may_sound(fd)) continue;
    // A descriptor of our own, so the tone can be stopped whatever becomes of stdin and stdout.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own >= 0) return std::make_unique<ConsoleSpeaker>(own);
  }
  return nullptr;
}

ConsoleSpeaker::ConsoleSpeaker(int fd) : fd_(fd) {}

ConsoleSpeaker::~ConsoleSpeaker() {
  tone(0);
  ::close(fd_);
}

// 19 Hz and up, all the console passes, keeps the divisor within the timer's 16 bits.
void ConsoleSpeaker::sound(std::uint16_t hz, Nanos) {
  tone(kTimerHz / hz);
}

void ConsoleSpeaker::nosound(Nanos) {
  tone(0);
}

void ConsoleSpeaker::silence_now() noexcept {
  tone(0);
}

// Only ioctl(2): this runs in signal handlers too.
void ConsoleSpeaker::tone(unsigned long divisor) const noexcept {
  const int saved_errno = errno;
  ioctl(fd_, KIOCSOUND, divisor);
  errno = saved_errno;
}

}  // namespace con
