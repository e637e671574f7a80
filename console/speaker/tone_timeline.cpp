// The sound card's timeline: placing, taking and rendering tone changes.
#include "console/speaker/tone_timeline.h"

#include <algorithm>

namespace con {

std::int64_t frames(Nanos d, unsigned rate) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  const std::int64_t ns = d.count();
  return ns / kSecond * rate + (ns % kSecond * rate + kSecond / 2) / kSecond;
}

std::int64_t TonePlacer::frame_of(Nanos at) const {
  return frames(std::max(at - t0_, Nanos(0)), rate_);
}

ToneChange TonePlacer::place(Nanos at, std::uint16_t hz, unsigned round) {
  last_frame_ = std::max(frame_of(at) + lead_, last_frame_);
  return {last_frame_, hz, round};
}

ToneTimeline::ToneTimeline(unsigned rate)
    : rate_(rate), lead_(frames(kToneLead, rate)), quiet_(frames(kToneQuiet, rate)) {}

// A change that comes later than the lead allows (the register fell behind) moves the rest of its
// run back, with a fresh lead from the present, so that the run's tones keep their lengths: a late
// tone starts that much later, a late stop stops at once. A pause ends the run and the delay with
// it. Measured from the present, not from what has been rendered, one move is enough even when
// the audio thread itself woke late.
bool ToneTimeline::take(std::span<const ToneChange> taken, std::int64_t present,
                        unsigned requests) {
  for (ToneChange change : taken) {
    if (change.round != requests) continue;  // made before a silence request
    const std::int64_t raw = change.frame;
    if (last_was_off_ && raw - last_raw_ >= quiet_) slip_ = 0;
    const std::int64_t earliest = changes_.empty() ? rendered_ : changes_.back().frame;
    change.frame = raw + slip_;
    if (change.frame < earliest) {
      slip_ = std::max(earliest, present) + lead_ - raw;
      change.frame = change.hz != 0 ? raw + slip_ : earliest;
    }
    last_raw_ = raw;
    last_was_off_ = change.hz == 0;
    changes_.push_back(change);
  }
  return silence(requests);
}

bool ToneTimeline::silence(unsigned requests) {
  if (requests == rounds_seen_) return false;
  rounds_seen_ = requests;
  std::erase_if(changes_, [requests](const ToneChange& c) { return c.round != requests; });
  if (hz_ != 0) silent_since_ = rendered_;
  hz_ = 0;
  last_was_off_ = true;
  return true;
}

void ToneTimeline::render_to(std::int64_t target, std::vector<std::int16_t>& out) {
  while (rendered_ < target) {
    if (!changes_.empty() && changes_.front().frame <= rendered_) {
      apply(changes_.front());
      changes_.pop_front();
      continue;
    }
    const std::int64_t end = changes_.empty() ? target : std::min(target, changes_.front().frame);
    const bool audible = hz_ != 0 && 2u * hz_ < rate_;  // above half the rate no one hears it
    for (; rendered_ < end; ++rendered_) {
      std::int16_t sample = 0;
      if (audible) {
        sample = phase_ < 0x80000000u ? kToneAmplitude : -kToneAmplitude;
        phase_ += step_;
      }
      out.push_back(sample);
    }
  }
}

void ToneTimeline::apply(const ToneChange& change) {
  if (change.hz == 0) {
    if (hz_ != 0) silent_since_ = change.frame;
  } else {
    if (hz_ == 0) phase_ = 0;  // every tone starts the same way; a change of pitch keeps its phase
    step_ = static_cast<std::uint32_t>(((std::uint64_t{change.hz} << 32) + rate_ / 2) / rate_);
  }
  hz_ = change.hz;
}

std::int64_t ToneTimeline::end(std::int64_t stopped) const {
  std::int64_t end = stopped + lead_;
  if (!changes_.empty() && changes_.back().hz == 0) end = std::max(end, changes_.back().frame);
  return end;
}

std::int64_t ToneTimeline::droppable_silence() const {
  if (hz_ != 0 || !changes_.empty() || rendered_ - silent_since_ < quiet_) return 0;
  return rendered_ - silent_since_;
}

}  // namespace con
