// The console operations on top of the emulated screen and the host's ports.
#include "console/console.h"

namespace con {
namespace {
// A run of delays and tones is laid end to end on absolute deadlines. If the register has fallen
// this far behind (a stalled terminal, a suspended machine), the run starts again from now rather
// than rushing to catch up.
constexpr Nanos kMaxLag = std::chrono::milliseconds(250);

constexpr std::uint16_t kLowestHz = 19;  // a lower frequency is ignored
}  // namespace

Console::Console(Backend& backend, Speaker& speaker) : backend_(backend), speaker_(speaker) {}

Console::~Console() {
  if (sounding_) speaker_.nosound(backend_.now());
}

void Console::present() {
  backend_.present(screen_);
}

int Console::next_key() {
  backend_.present(screen_);
  const int key = backend_.read_key();
  in_run_ = false;  // whatever comes next is timed from the key
  return key;
}

int Console::getch() {
  return next_key();
}

std::string Console::gets(std::size_t field_size) {
  std::string line;
  for (;;) {
    const int key = next_key();
    if (key == kKeyEnter || key == '\n' || key == kKeyCtrlZ) return line;
    if (key == kKeyBackspace || key == kKeyDelete) {
      if (!line.empty()) {
        line.pop_back();
        print("\b \b");
      }
      continue;
    }
    if (key >= kKeySpecial || key < ' ' || line.size() >= field_size) {
      sound(kRefuseHz);
      delay(kRefuseMs);
      nosound();
      continue;
    }
    line += static_cast<char>(key);
    print(std::string_view(&line.back(), 1));
  }
}

Nanos Console::timeline() {
  const Nanos now = backend_.now();
  if (!in_run_ || now - deadline_ > kMaxLag) {
    // A new run is timed from the moment its first frame is on the screen, so drawing that
    // frame does not come out of its first tone or delay.
    backend_.present(screen_);
    deadline_ = backend_.now();
    in_run_ = true;
  }
  return deadline_;
}

void Console::sound(std::uint16_t hz) {
  if (hz < kLowestHz) return;
  speaker_.sound(hz, timeline());
  sounding_ = true;
}

void Console::nosound() {
  speaker_.nosound(timeline());
  sounding_ = false;
}

void Console::delay(std::uint16_t ms) {
  deadline_ = timeline() + std::chrono::milliseconds(ms);
  backend_.present(screen_);
  backend_.sleep_until(deadline_);
}

void Console::delay(std::uint16_t ms, SlicedWork& work) {
  deadline_ = timeline() + std::chrono::milliseconds(ms);
  backend_.present(screen_);
  SliceEstimate& estimate = work.estimate();
  estimate.new_wait();
  Nanos now = backend_.now();
  if (!work.done() && estimate.fits(now, deadline_)) {
    backend_.let_frame_out();
    for (now = backend_.now(); !work.done() && estimate.fits(now, deadline_);) {
      work.step();
      const Nanos then = backend_.now();
      estimate.took(then - now);
      now = then;
    }
  }
  backend_.sleep_until(deadline_);
}

}  // namespace con
