// The sound card's timeline of samples, without the device: tone changes in, sample frames out.
// Sample n belongs to the time t0 + n / rate. A change made at time `at` is placed a lead after
// it, and only the frames up to the present are rendered, so a change that arrives a little after
// its time still lands in the future not yet rendered, and tones and gaps keep their exact
// lengths. How late the register's calls come and how late the audio thread wakes are inputs:
// when each change is taken, and the present frame it is taken and rendered at.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "console/clock.h"

namespace con {

// How far ahead of its time a change is placed: the latest a call may come and still be exact.
inline constexpr Nanos kToneLead = std::chrono::milliseconds(20);
// Silence this long after a tone ends, with no change waiting, is a pause between runs of tones:
// only there may the device's backlog be trimmed or a late run's delay be forgotten.
inline constexpr Nanos kToneQuiet = std::chrono::milliseconds(100);
// About a fifth of full scale: a square wave is loud.
inline constexpr std::int16_t kToneAmplitude = 6000;

// (d * rate) rounded, for d in nanoseconds, without overflowing on a long-running register.
std::int64_t frames(Nanos d, unsigned rate);

struct ToneChange {
  std::int64_t frame;  // on the timeline
  std::uint16_t hz;    // 0: off
  unsigned round;      // the silence requests made before it
};

// The register's side: where each change goes on the timeline that started at `t0`.
class TonePlacer {
 public:
  TonePlacer(Nanos t0, unsigned rate) : t0_(t0), rate_(rate), lead_(frames(kToneLead, rate)) {}

  std::int64_t frame_of(Nanos at) const;  // 0 for a time before the start
  // A lead after its time, and never before the change placed last.
  ToneChange place(Nanos at, std::uint16_t hz, unsigned round);

 private:
  Nanos t0_;
  unsigned rate_;
  std::int64_t lead_;
  std::int64_t last_frame_ = 0;
};

// The audio thread's side: the changes taken and not yet reached, and the square wave rendered.
class ToneTimeline {
 public:
  explicit ToneTimeline(unsigned rate);

  // Takes the changes the register made since the last call, at the frame `present`, and honours
  // the silence requests made so far, `requests` of them: at a new one the tone stops where the
  // rendering stands and the changes made before it are forgotten. True after a new request:
  // what the device still holds must go too.
  bool take(std::span<const ToneChange> taken, std::int64_t present, unsigned requests);
  // Appends the samples up to frame `target` to `out`.
  void render_to(std::int64_t target, std::vector<std::int16_t>& out);

  // Where to stop rendering when the register let go at frame `stopped`: everything due then,
  // and the tail of a late run pushed past it.
  std::int64_t end(std::int64_t stopped) const;
  // The frames at the end of what is rendered that are silence in a pause between runs, which
  // may be dropped without touching a tone; 0 outside such a pause.
  std::int64_t droppable_silence() const;
  std::int64_t rendered() const { return rendered_; }

 private:
  bool silence(unsigned requests);
  void apply(const ToneChange& change);

  unsigned rate_;
  std::int64_t lead_, quiet_;
  std::deque<ToneChange> changes_;  // taken, not yet reached
  std::int64_t rendered_ = 0;       // the next frame of the timeline to render
  std::int64_t slip_ = 0;           // how far the current run was pushed back for lateness
  std::int64_t last_raw_ = 0;       // the last change taken, before slip
  bool last_was_off_ = true;
  std::uint16_t hz_ = 0;
  std::uint32_t phase_ = 0, step_ = 0;
  std::int64_t silent_since_ = 0;  // frame from which the output has been silent
  unsigned rounds_seen_ = 0;
};

}  // namespace con
