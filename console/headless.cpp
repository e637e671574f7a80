// The test host.
#include "console/headless.h"

#include <algorithm>

namespace con {
namespace {
std::int64_t ms(Nanos t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
}
}  // namespace

void HeadlessBackend::type(std::string_view keys) {
  for (char c : keys) keys_.push_back(static_cast<std::uint8_t>(c));
}

void HeadlessBackend::present(const Screen& screen) {
  now_ += draw_time;
  shown_ = screen;
  if (on_present) on_present(screen, now_ms());
}

int HeadlessBackend::read_key() {
  if (keep_key_screens) key_screens_.push_back(shown_);
  if (on_key) on_key(keys_taken_);
  if (keys_.empty()) {
    throw ScriptExhausted();
  }
  const int key = keys_.front();
  keys_.pop_front();
  ++keys_taken_;
  return key;
}

void HeadlessBackend::sleep_until(Nanos deadline) {
  const Nanos late = sleeps_ < late_wakes.size() ? late_wakes[sleeps_] : oversleep;
  ++sleeps_;
  now_ = std::max(now_, deadline + late);
}

std::int64_t HeadlessBackend::now_ms() const {
  return ms(now_);
}

void RecordingSpeaker::sound(std::uint16_t hz, Nanos at) {
  if (on_) tones_.back().end_ms = ms(at);
  tones_.push_back({hz, ms(at), ms(at)});
  on_ = true;
}

void RecordingSpeaker::nosound(Nanos at) {
  if (on_) tones_.back().end_ms = ms(at);
  on_ = false;
}

}  // namespace con
