// The sound card through ALSA, recorded on a tape. Every change is made well ahead of its time,
// so however late this thread or the card's runs, the timeline's samples reach the tape as they
// are; the timeline's own rules, lateness included, are tested exactly beside it. The power-up's
// first run is played as the register plays it: the card looked for at its first tone.
#include "console/speaker/sound_card.h"

#include <gtest/gtest.h>

#include <string>

#include "app/menu_tones.h"
#include "console/speaker/speakers.h"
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
  auto card = SoundCard::open(tape_device(), clock_now());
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

// The power-up's sweep and the melody's first tone are one sound of 50 x 30 + 50 ms. The card is
// looked for at the first change, whose time has come when the search begins, as the console
// makes it; the rest follow at once with their times (a change made early is placed exactly, so
// only the first is made as late as the register makes it). Every sample of the run is there.
TEST(SoundCard, ThePowerUpsFirstRunIsWholeWhenLookedForAtItsFirstTone) {
  unsigned rate = 0;
  const SpeakerOptions options{"", {}, tape_device()};  // the sound card alone
  {
    SpeakerOnFirstTone speaker([&](Nanos first) {
      auto device = open_speaker(options, first);
      if (auto* card = dynamic_cast<SoundCard*>(device.get())) rate = card->rate();
      return device;
    });
    Nanos at = clock_now();
    for (const qv::Tone& t : qv::kSweep) {
      speaker.sound(t.freq, at);
      at += milliseconds(t.time);
    }
    const qv::Tone& first = qv::kMelody.front();
    speaker.sound(first.freq, at);
    at += milliseconds(first.time);
    speaker.nosound(at);
    ASSERT_STREQ(speaker.name(), "sound card");
  }  // closed: what is due reaches the tape
  const Recording recording = read_tones(tape_samples(), rate);
  ASSERT_FALSE(recording.tones.empty());
  const int run_ms = qv::length_ms(qv::kSweep) + qv::kMelody.front().time;
  EXPECT_EQ(run_ms, 1550);
  EXPECT_EQ(recording.tones.front().length, frames(milliseconds(run_ms), rate))
      << recording.tones.size() << " tones at " << rate << " samples a second";
}

}  // namespace
}  // namespace con::test
