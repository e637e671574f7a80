// A host for tests: keys from a script, a virtual clock that only counts, the tones recorded
// with their times, and the screen kept for reading.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/speaker.h"

namespace con {

// Thrown when the register asks for a key the script does not have: a test fails, never hangs.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script ran out") {}
};

struct Tone {
  std::uint16_t hz;
  std::int64_t start_ms;
  std::int64_t end_ms;
  bool operator==(const Tone&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Tone& tone) {
  return out << tone.hz << " Hz " << tone.start_ms << "-" << tone.end_ms << " ms";
}

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(std::string_view keys = {}) { type(keys); }

  void type(std::string_view keys);  // each byte a key
  void type_key(int key) { keys_.push_back(key); }
  std::size_t keys_left() const { return keys_.size(); }

  void present(const Screen& screen) override;
  int read_key() override;
  Nanos now() override { return now_; }
  // Lets the virtual clock run on by `t`, as work done between waits takes time.
  void spend(Nanos t) { now_ += t; }
  void sleep_until(Nanos deadline) override;
  void let_frame_out() override { let_out_ = shown_; }

  std::int64_t now_ms() const;
  const Screen& shown() const { return shown_; }      // the screen as of the last wait
  const Screen& let_out() const { return let_out_; }  // as of the last let_frame_out

  // Time the host loses, as a real terminal and clock do; none unless a test sets it. Drawing
  // takes `draw_time` at every present, and the i-th sleep (from 0) wakes `late_wakes[i]` after
  // its deadline, `oversleep` for the sleeps the list does not reach.
  Nanos draw_time{0};
  std::vector<Nanos> late_wakes;
  Nanos oversleep{0};

  // When set, the screen shown at each key wait is kept, in order.
  bool keep_key_screens = false;
  const std::vector<Screen>& key_screens() const { return key_screens_; }

  // Called at every present with the screen and the clock, for tests that look at a moment.
  std::function<void(const Screen&, std::int64_t now_ms)> on_present;
  // Called at every key wait before the key is taken, with its number (the keys taken before
  // it); called too when the script has run out, before ScriptExhausted is thrown.
  std::function<void(std::size_t key)> on_key;

 private:
  std::deque<int> keys_;
  Nanos now_{0};
  std::size_t sleeps_ = 0;
  std::size_t keys_taken_ = 0;
  Screen shown_;
  Screen let_out_;
  std::vector<Screen> key_screens_;
};

class RecordingSpeaker final : public Speaker {
 public:
  void sound(std::uint16_t hz, Nanos at) override;
  void nosound(Nanos at) override;
  void silence_now() noexcept override { on_ = false; }
  const char* name() const override { return "recording"; }

  const std::vector<Tone>& tones() const { return tones_; }
  bool sounding() const { return on_; }

 private:
  std::vector<Tone> tones_;
  bool on_ = false;
};

}  // namespace con
