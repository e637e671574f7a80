// The PC speaker's input device: found once, at the first tone, among the event devices, then
// written to.
#include "console/speaker/pc_speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace con {
namespace {

bool has_tone(int fd) {
  unsigned long bits[(SND_MAX + 1 + CHAR_BIT * sizeof(long) - 1) / (CHAR_BIT * sizeof(long))] = {};
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), bits) >= 0) {
    constexpr unsigned kBitsPerWord = CHAR_BIT * sizeof(long);
    if (bits[SND_TONE / kBitsPerWord] & (1UL << (SND_TONE % kBitsPerWord))) return true;
  }
  char name[64] = {};
  return ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, "PC Speaker") == 0;
}

// Write-only is all a tone needs, and all a "beep" group with mode 0620 grants. Non-blocking, so
// that a fifo named like an event device cannot hold the register up.
int open_tone_device(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && has_tone(fd)) return fd;
  ::close(fd);
  return -1;
}

std::vector<std::string> event_devices(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      if (std::strncmp(entry->d_name, "event", 5) == 0) names.emplace_back(entry->d_name);
    }
    closedir(d);
  }
  // event2 before event10
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

}  // namespace

std::unique_ptr<PcSpeaker> PcSpeaker::open(const std::string& input_dir) {
  for (const std::string& name : event_devices(input_dir)) {
    const int fd = open_tone_device(input_dir + "/" + name);
    if (fd >= 0) return std::make_unique<PcSpeaker>(fd);
  }
  return nullptr;
}

PcSpeaker::PcSpeaker(int fd) : fd_(fd) {}

PcSpeaker::~PcSpeaker() {
  tone(0);
  ::close(fd_);
}

void PcSpeaker::sound(std::uint16_t hz, Nanos) {
  tone(hz);
}

void PcSpeaker::nosound(Nanos) {
  tone(0);
}

void PcSpeaker::silence_now() noexcept {
  tone(0);
}

// Only write(2): this runs in signal handlers too.
void PcSpeaker::tone(int hz) const noexcept {
  const int saved_errno = errno;
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hz;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
  errno = saved_errno;
}

}  // namespace con
