// The sound card's timeline, exactly: the register's calls and the audio thread's wake-ups are
// simulated on a clock of whole milliseconds, lateness included, and the tones are counted in
// samples. Nothing here depends on how busy the machine is.
#include "console/speaker/tone_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "samples.h"

namespace con::test {
namespace {

constexpr unsigned kRate = 48000;
constexpr std::int64_t kPerMs = kRate / 1000;
constexpr std::int64_t kLead = 20 * kPerMs;

Nanos ms_time(int ms) {
  return std::chrono::milliseconds(ms);
}

// The register's side, as the console drives a device: each change carries its deadline, and is
// made when the register gets to it, which may be later.
class Register {
 public:
  struct Call {
    int at, made;  // ms
    std::uint16_t hz;
    bool silence_now;
  };

  void wait(int ms) {  // sleeps to the next deadline (at once if it is past)
    at_ += ms;
    now_ = std::max(now_, at_);
  }
  void oversleep(int ms) { now_ = std::max(now_, at_ + ms); }  // the deadline stays
  void sound(std::uint16_t hz) { calls_.push_back({at_, now_, hz, false}); }
  void nosound() { sound(0); }
  void silence_now() { calls_.push_back({at_, now_, 0, true}); }
  void sounds(std::uint16_t hz, int time, int pause) {
    sound(hz);
    wait(time);
    nosound();
    wait(pause);
  }

  const std::vector<Call>& calls() const { return calls_; }
  int now() const { return now_; }

 private:
  int at_ = 0, now_ = 0;
  std::vector<Call> calls_;
};

// A stretch in which the audio thread gets no turn.
struct Stall {
  int from, to;  // ms
};

// The audio thread of the sound card on the timeline started at 0: it wakes every 4 ms (or at
// once when it is behind), takes what the register made, renders up to the present, and renders
// the rest when the card is closed, straight after the register's last call.
std::vector<std::int16_t> play(const Register& reg, std::optional<Stall> stall = {}) {
  TonePlacer placer(Nanos(0), kRate);
  ToneTimeline timeline(kRate);
  std::vector<std::int16_t> out;
  std::vector<ToneChange> taken;
  unsigned requests = 0;
  std::size_t next_call = 0;
  const int stop = reg.now();
  int next = 0, woke = 0;
  for (;;) {
    next = std::max(next + 4, woke);
    int wake = std::min(next, std::max(stop, woke));  // closing the card wakes it at once
    if (stall && wake > stall->from && wake < stall->to) wake = stall->to;
    woke = wake;
    for (; next_call < reg.calls().size() && reg.calls()[next_call].made <= wake; ++next_call) {
      const Register::Call& call = reg.calls()[next_call];
      if (call.silence_now) {
        ++requests;
      } else {
        taken.push_back(placer.place(ms_time(call.at), call.hz, requests));
      }
    }
    const std::int64_t present = placer.frame_of(ms_time(wake));
    timeline.take(taken, present, requests);
    taken.clear();
    if (stop <= wake) break;
    timeline.render_to(present, out);
  }
  timeline.render_to(timeline.end(placer.frame_of(ms_time(stop))), out);
  return out;
}

Recording record(const Register& reg, std::optional<Stall> stall = {}) {
  return read_tones(play(reg, stall), kRate);
}

TEST(Frames, AreTheTimeInSamplesRounded) {
  const struct {
    Nanos d;
    unsigned rate;
    std::int64_t expected;
  } cases[] = {
      {ms_time(1), 48000, 48},
      {ms_time(10), 48000, 480},
      {ms_time(1), 44100, 44},  // 44.1
      {ms_time(10), 44100, 441},
      {Nanos(10'416), 48000, 0},  // half a sample less a little
      {Nanos(10'417), 48000, 1},  // half a sample and a little
      {std::chrono::hours(24 * 365 * 100), 48000, 48000LL * 3600 * 24 * 365 * 100},  // no overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frames(c.d, c.rate), c.expected) << c.d.count() << " ns at " << c.rate;
  }
}

TEST(TonePlacer, PlacesEachChangeALeadAfterItsTimeAndNeverBeforeTheLast) {
  TonePlacer placer(ms_time(1000), kRate);
  const struct {
    int at_ms;
    std::int64_t frame;
  } steps[] = {
      {1000, kLead},  // the start of the timeline
      {900, kLead},   // before the start: at the start
      {1010, 10 * kPerMs + kLead},
      {1005, 10 * kPerMs + kLead},  // earlier than the last: with it
      {1011, 11 * kPerMs + kLead},
  };
  for (const auto& step : steps) {
    const ToneChange change = placer.place(ms_time(step.at_ms), 1000, 3);
    EXPECT_EQ(change.frame, step.frame) << "at " << step.at_ms << " ms";
    EXPECT_EQ(change.hz, 1000);
    EXPECT_EQ(change.round, 3u);
  }
}

TEST(ToneTimeline, TheChirpIsFourTonesOfTenMillisecondsWithOneMillisecondGaps) {
  Register reg;
  const std::uint16_t chirp[] = {1000, 1500, 2000, 2500};
  for (const std::uint16_t hz : chirp) reg.sounds(hz, 10, 1);
  const Recording recording = record(reg);
  ASSERT_EQ(recording.tones.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("tone " + std::to_string(i + 1));
    EXPECT_EQ(recording.tones[i].start, kLead + static_cast<std::int64_t>(i) * 11 * kPerMs);
    EXPECT_EQ(recording.tones[i].length, 10 * kPerMs);
    EXPECT_NEAR(recording.tones[i].hz, chirp[i], 0.02 * chirp[i]);
  }
  EXPECT_EQ(recording.gaps.back().length, 1 * kPerMs);  // the last pause is played too
}

TEST(ToneTimeline, ToneAndPauseOfOneHundredMillisecondsEach) {
  Register reg;
  reg.sounds(1000, 100, 100);
  reg.sounds(2000, 10, 0);  // marks where the pause ends
  const Recording recording = record(reg);
  ASSERT_EQ(recording.tones.size(), 2u);
  EXPECT_EQ(recording.tones[0].length, 100 * kPerMs);
  EXPECT_EQ(recording.gaps[1].length, 100 * kPerMs);
  EXPECT_EQ(recording.tones[1].length, 10 * kPerMs);
}

// The register's calls come late when it is busy, and the audio thread may wake late too; each
// change still belongs to its own time, and a late run keeps its tones' and gaps' lengths.
TEST(ToneTimeline, LateCallsKeepTheToneLengths) {
  const struct {
    const char* name;
    int late_ms[8];  // for each call of the chirp: sound, nosound, sound, ...
    std::optional<Stall> stall;
    std::int64_t first_start;  // where the run lands
  } cases[] = {
      {"on time", {0, 0, 0, 0, 0, 0, 0, 0}, {}, kLead},
      {"within the lead", {0, 7, 3, 12, 1, 15, 5, 9}, {}, kLead},
      // Taken at 60 ms: a fresh lead from there.
      {"a whole run later than the lead",
       {60, 60, 60, 60, 60, 60, 60, 60},
       {},
       60 * kPerMs + kLead},
      // Taken at 92 ms; its tail is pushed past the moment the card is closed, and is played.
      {"a run whose first call is the latest",
       {90, 60, 60, 60, 60, 60, 60, 60},
       {},
       92 * kPerMs + kLead},
      // The first call is taken at 80 ms with the rendering still at 48 ms: the run moves from
      // the present, or the rendering overtakes its next change.
      {"late calls, and the audio thread wakes late too",
       {75, 75, 75, 75, 75, 75, 75, 75},
       Stall{50, 80},
       80 * kPerMs + kLead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Register reg;
    const int* late = c.late_ms;
    for (const std::uint16_t hz : {1000, 1500, 2000, 2500}) {
      reg.oversleep(*late++);
      reg.sound(hz);
      reg.wait(10);
      reg.oversleep(*late++);
      reg.nosound();
      reg.wait(1);
    }
    const Recording recording = record(reg, c.stall);
    ASSERT_EQ(recording.tones.size(), 4u);
    EXPECT_EQ(recording.tones[0].start, c.first_start);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(recording.tones[i].length, 10 * kPerMs) << "tone " << i + 1;
      if (i > 0) {
        EXPECT_EQ(recording.gaps[i].length, 1 * kPerMs) << "before tone " << i + 1;
      }
    }
  }
}

// A pause between runs ends a late run's delay: the next run is on its own time again. A shorter
// one is part of the run, and keeps its length.
TEST(ToneTimeline, APauseEndsTheDelayOfALateRun) {
  const struct {
    int pause_ms;
    std::int64_t next_start;
  } cases[] = {
      {150, (44 + 150) * kPerMs + kLead},
      {99, (44 + 99) * kPerMs + kLead},  // with the chirp's last 1 ms, 100 ms of silence
      {98, (44 + 98) * kPerMs + kLead + 60 * kPerMs},  // still 60 ms behind
      {50, (44 + 50) * kPerMs + kLead + 60 * kPerMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pause_ms) + " ms");
    Register reg;
    reg.oversleep(60);
    for (const std::uint16_t hz : {1000, 1500, 2000, 2500}) reg.sounds(hz, 10, 1);
    reg.wait(c.pause_ms);
    reg.sounds(3000, 10, 1);  // on time
    const Recording recording = record(reg);
    ASSERT_EQ(recording.tones.size(), 5u);
    EXPECT_EQ(recording.tones[0].start, 60 * kPerMs + kLead);
    EXPECT_EQ(recording.tones[4].start, c.next_start);
    EXPECT_EQ(recording.tones[4].length, 10 * kPerMs);
  }
}

// A stop that comes later than the lead ends the tone where the rendering stands; the rest of the
// run moves with it and keeps its lengths.
TEST(ToneTimeline, AStopLaterThanTheLeadStopsAtOnce) {
  Register reg;
  reg.sound(1000);
  reg.wait(10);
  reg.oversleep(30);  // the stop comes at 40 ms, with the rendering at 36 ms
  reg.nosound();
  reg.wait(1);
  for (const std::uint16_t hz : {1500, 2000, 2500}) reg.sounds(hz, 10, 1);
  const Recording recording = record(reg);
  ASSERT_EQ(recording.tones.size(), 4u);
  EXPECT_EQ(recording.tones[0].start, kLead);
  EXPECT_EQ(recording.tones[0].length, 36 * kPerMs - kLead);
  EXPECT_EQ(recording.tones[1].start, 40 * kPerMs + kLead + 1 * kPerMs);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(recording.tones[i].length, 10 * kPerMs) << "tone " << i + 1;
    if (i > 1) {
      EXPECT_EQ(recording.gaps[i].length, 1 * kPerMs) << "before tone " << i + 1;
    }
  }
}

// Only silence makes a pause: a tone as long as one, in a late run, keeps its length.
TEST(ToneTimeline, ALongToneOfALateRunIsNoPause) {
  Register reg;
  reg.oversleep(60);
  reg.sounds(1000, 150, 1);
  reg.sounds(2000, 10, 1);
  const Recording recording = record(reg);
  ASSERT_EQ(recording.tones.size(), 2u);
  EXPECT_EQ(recording.tones[0].start, 60 * kPerMs + kLead);
  EXPECT_EQ(recording.tones[0].length, 150 * kPerMs);
  EXPECT_EQ(recording.gaps[1].length, 1 * kPerMs);
  EXPECT_EQ(recording.tones[1].length, 10 * kPerMs);
}

TEST(ToneTimeline, SilenceNowCutsTheToneAndForgetsWhatWasMadeBeforeIt) {
  {
    Register reg;
    reg.sound(1000);  // never stopped
    reg.wait(40);
    reg.silence_now();  // taken at 40 ms, with the rendering at 36 ms
    reg.wait(10);
    reg.sounds(2000, 10, 1);
    const Recording recording = record(reg);
    // Left alone, the first tone would run 50 ms straight into the second.
    ASSERT_EQ(recording.tones.size(), 2u);
    EXPECT_EQ(recording.tones[0].start, kLead);
    EXPECT_EQ(recording.tones[0].length, 36 * kPerMs - kLead);
    EXPECT_EQ(recording.tones[1].start, 50 * kPerMs + kLead);
    EXPECT_EQ(recording.tones[1].length, 10 * kPerMs);
    EXPECT_NEAR(recording.tones[1].hz, 2000, 40);
  }
  {
    Register reg;
    reg.sounds(1000, 10, 0);  // made, but not yet reached when the request comes
    reg.silence_now();
    reg.wait(100);
    reg.sounds(2000, 10, 1);
    const Recording recording = record(reg);
    ASSERT_EQ(recording.tones.size(), 1u);
    EXPECT_EQ(recording.tones[0].start, 110 * kPerMs + kLead);
    EXPECT_NEAR(recording.tones[0].hz, 2000, 40);
  }
  {
    // Made before the request, but taken only after it was honoured.
    ToneTimeline timeline(kRate);
    EXPECT_TRUE(timeline.take({}, 0, 1));
    const std::vector<ToneChange> before = {{100, 1000, 0}, {200, 0, 0}};
    EXPECT_FALSE(timeline.take(before, 0, 1));
    std::vector<std::int16_t> out;
    timeline.render_to(300, out);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 300);
  }
}

// The square wave itself, with changes placed by hand.
TEST(ToneTimeline, EveryToneStartsHighAndAChangeOfPitchKeepsThePhase) {
  const struct {
    const char* name;
    std::vector<ToneChange> changes;
    std::int64_t frame;
    std::int16_t sample;
  } cases[] = {
      {"a tone starts high", {{0, 1000, 0}}, 0, kToneAmplitude},
      {"30 samples into 1000 Hz is past half a cycle", {{0, 1000, 0}}, 30, -kToneAmplitude},
      {"a change of pitch goes on from there", {{0, 1000, 0}, {30, 2000, 0}}, 30, -kToneAmplitude},
      {"after a silence the tone starts high again",
       {{0, 1000, 0}, {30, 0, 0}, {40, 1000, 0}},
       40,
       kToneAmplitude},
      {"silence", {{0, 1000, 0}, {30, 0, 0}}, 35, 0},
      {"just below half the rate is heard", {{0, 23999, 0}}, 0, kToneAmplitude},
      {"half the rate is not", {{0, 24000, 0}}, 0, 0},
  };
  for (const auto& c : cases) {
    ToneTimeline timeline(kRate);
    timeline.take(c.changes, 0, 0);
    std::vector<std::int16_t> out;
    timeline.render_to(100, out);
    ASSERT_EQ(out.size(), 100u) << c.name;
    EXPECT_EQ(out[static_cast<std::size_t>(c.frame)], c.sample) << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) {
      return s == 0 || std::abs(s) == kToneAmplitude;
    })) << c.name;
  }
}

// What may be dropped from the device's backlog: only silence in a pause between runs.
TEST(ToneTimeline, OnlyThePauseBetweenRunsMayBeDropped) {
  constexpr std::int64_t kQuiet = 100 * kPerMs;
  constexpr std::int64_t kEnd = 1000;  // where the tone stops
  const struct {
    const char* name;
    std::vector<ToneChange> changes;
    std::int64_t rendered;
    std::int64_t droppable;
    std::int64_t silenced_at = -1;  // a silence request when the rendering stood here
  } cases[] = {
      {"a tone sounding", {{0, 1000, 0}}, kEnd + kQuiet, 0},
      {"silence shorter than a pause", {{0, 1000, 0}, {kEnd, 0, 0}}, kEnd + kQuiet - 1, 0},
      {"a pause", {{0, 1000, 0}, {kEnd, 0, 0}}, kEnd + kQuiet, kQuiet},
      {"a longer pause", {{0, 1000, 0}, {kEnd, 0, 0}}, kEnd + 3 * kQuiet, 3 * kQuiet},
      {"a change waiting",
       {{0, 1000, 0}, {kEnd, 0, 0}, {kEnd + 5 * kQuiet, 1000, 0}},
       kEnd + 3 * kQuiet,
       0},
      {"silence since the start", {}, kQuiet, kQuiet},
      // A silence request ends the tone where the rendering stands; the pause counts from there.
      {"silenced, a pause later", {{0, 1000, 0}}, kEnd + kQuiet, kQuiet, kEnd},
      {"silenced, not yet a pause", {{0, 1000, 0}}, kEnd + kQuiet - 1, 0, kEnd},
      // Too high to hear renders zeros, but it is a tone, not a pause.
      {"an inaudible tone", {{0, 30000, 0}}, kEnd + kQuiet, 0},
  };
  for (const auto& c : cases) {
    ToneTimeline timeline(kRate);
    timeline.take(c.changes, 0, 0);
    std::vector<std::int16_t> out;
    if (c.silenced_at >= 0) {
      timeline.render_to(c.silenced_at, out);
      timeline.take({}, c.silenced_at, 1);
    }
    timeline.render_to(c.rendered, out);
    EXPECT_EQ(timeline.droppable_silence(), c.droppable) << c.name;
  }
}

TEST(ToneTimeline, TheEndCoversWhatWasDueAndTheTailOfALateRun) {
  const struct {
    const char* name;
    std::vector<ToneChange> changes;
    std::int64_t end;  // for a card closed at frame 1000
  } cases[] = {
      {"nothing left", {}, 1000 + kLead},
      {"a stop within the lead", {{500, 1000, 0}, {1000 + kLead - 1, 0, 0}}, 1000 + kLead},
      {"a late run's last stop", {{2000, 1000, 0}, {5000, 0, 0}}, 5000},
      {"a tone never stopped", {{2000, 1000, 0}}, 1000 + kLead},
  };
  for (const auto& c : cases) {
    ToneTimeline timeline(kRate);
    timeline.take(c.changes, 0, 0);
    EXPECT_EQ(timeline.end(1000), c.end) << c.name;
  }
}

}  // namespace
}  // namespace con::test
