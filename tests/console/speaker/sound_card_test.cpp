// The sound card through ALSA, recorded on a tape. Every change is made well ahead of its time,
// so however late this thread or the card's runs, the timeline's samples reach the tape as they
// are; the timeline's own rules, lateness included, are tested exactly beside it.
#include "console/speaker/sound_card.h"

#include <gtest/gtest.h>

#include <string>

#include "console/speaker/tone_timeline.h"
#include "samples.h"
#include "tape.h"

namespace con::test {
namespace {

using std::chrono::milliseconds;

// Changes from half a second after the card opens: nothing is late.
constexpr milliseconds kAhead{500};

// Opens the tape, lets `play` make its changes from a moment well ahead, closes the card at
// once and reads back what it recorded.
template <typename Play>
std::pair<Recording, unsigned> record(Play play) {
  auto card = SoundCard::open(tape_device());
  if (!card) throw std::runtime_error("the tape did not open");
  const unsigned rate = card->rate();
  play(*card, clock_now() + kAhead);
  card.reset();  // what is still due must reach the tape
  return {read_tones(tape_samples(), rate), rate};
}

TEST(SoundCard, PlaysTheChangesOnTheirSamples) {
  const std::uint16_t chirp[] = {1000, 1500, 2000, 2500};
  const auto [recording, rate] = record([&](Speaker& card, Nanos start) {
    Nanos at = start;
    for (const std::uint16_t hz : chirp) {
      card.sound(hz, at);
      at += milliseconds(10);
      card.nosound(at);
      at += milliseconds(1);
    }
    card.sound(1000, at);
    card.nosound(at + milliseconds(100));
  });
  const std::int64_t ms10 = frames(milliseconds(10), rate), ms1 = frames(milliseconds(1), rate);
  ASSERT_EQ(recording.tones.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("tone " + std::to_string(i + 1) + " at " + std::to_string(chirp[i]) + " Hz");
    EXPECT_NEAR(recording.tones[i].hz, chirp[i], 0.02 * chirp[i]);
    EXPECT_NEAR(recording.tones[i].length, ms10, 1);  // 44.1 samples a millisecond round apart
    if (i > 0) {
      EXPECT_NEAR(recording.gaps[i].length, ms1, 1);
    }
  }
  EXPECT_NEAR(recording.tones[4].length, frames(milliseconds(100), rate), 1);
}

TEST(SoundCard, SilenceNowForgetsTheChangesMadeBeforeIt) {
  const auto [recording, rate] = record([](Speaker& card, Nanos start) {
    card.sound(1000, start);  // never stopped
    card.silence_now();
    card.sound(2000, start + milliseconds(50));
    card.nosound(start + milliseconds(60));
  });
  ASSERT_EQ(recording.tones.size(), 1u);
  EXPECT_NEAR(recording.tones[0].hz, 2000, 40);
  EXPECT_NEAR(recording.tones[0].length, frames(milliseconds(10), rate), 1);
}

}  // namespace
}  // namespace con::test
