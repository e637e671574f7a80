// The sound card, recorded on a tape: tones counted in samples, not in wall-clock time.
#include "console/speaker/sound_card.h"

#include <gtest/gtest.h>

#include <optional>

#include "tape.h"

namespace con::test {
namespace {

struct Played {
  Recording recording;
  unsigned rate;
};

// Opens the tape, lets `play` drive it, closes it and reads back what it recorded. A recording
// counts only when this thread kept its own times: a call that comes later than the play says is
// the machine's doing, not the card's. After a few disturbed tries there is nothing to measure.
template <typename Play>
std::optional<Played> record(Play play) {
  // The card places changes 20 ms ahead; the latest call meant to be within that is 15 ms late.
  constexpr auto kKeptTime = std::chrono::milliseconds(4);
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto card = SoundCard::open(tape_device());
    if (!card) throw std::runtime_error("the tape did not open");
    const unsigned rate = card->rate();
    Timeline timeline;
    play(*card, timeline);
    card.reset();  // straight after the last change: what is still due must reach the tape
    if (timeline.worst_wake() < kKeptTime) return Played{read_tones(tape_samples(), rate), rate};
  }
  return std::nullopt;
}

constexpr const char* kTooBusy = "this machine was too busy to keep the times";

TEST(SoundCard, ChirpIsFourTonesOfTenMillisecondsWithOneMillisecondGaps) {
  const std::uint16_t chirp[] = {1000, 1500, 2000, 2500};
  const auto played = record([&](Speaker& card, Timeline& timeline) {
    for (const std::uint16_t hz : chirp) sounds(card, timeline, hz, 10, 1);
  });
  if (!played) GTEST_SKIP() << kTooBusy;
  const auto& [recording, rate] = *played;

  ASSERT_EQ(recording.tones.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const Span& tone = recording.tones[i];
    SCOPED_TRACE("tone " + std::to_string(i + 1) + " at " + std::to_string(chirp[i]) + " Hz");
    EXPECT_NEAR(tone.hz, chirp[i], 0.02 * chirp[i]);
    EXPECT_NEAR(ms(tone.length, rate), 10, 1) << tone.length << " samples";
    if (i > 0) {
      EXPECT_NEAR(ms(recording.gaps[i].length, rate), 1, 0.5);
    }
  }
  EXPECT_GE(ms(recording.gaps.back().length, rate), 1);
}

// The register's calls come late when it is busy; each change still belongs to its own time.
TEST(SoundCard, LateCallsKeepTheToneLengths) {
  const struct {
    const char* name;
    int late_ms[8];  // for each call of the chirp: sound, nosound, sound, ...
  } cases[] = {
      {"within the lead", {0, 7, 3, 12, 1, 15, 5, 9}},
      {"a whole run later than the lead", {60, 60, 60, 60, 60, 60, 60, 60}},
      // Its tail is pushed past the moment the card is closed, and must still be played.
      {"a run whose first call is the latest", {90, 60, 60, 60, 60, 60, 60, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto played = record([&](Speaker& card, Timeline& timeline) {
      const int* late = c.late_ms;
      for (const std::uint16_t hz : {1000, 1500, 2000, 2500}) {
        timeline.oversleep(*late++);
        card.sound(hz, timeline.at());
        timeline.wait(10);
        timeline.oversleep(*late++);
        card.nosound(timeline.at());
        timeline.wait(1);
      }
    });
    if (!played) GTEST_SKIP() << kTooBusy;
    const auto& [recording, rate] = *played;
    ASSERT_EQ(recording.tones.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(ms(recording.tones[i].length, rate), 10, 1) << "tone " << i + 1;
      if (i > 0) {
        EXPECT_NEAR(ms(recording.gaps[i].length, rate), 1, 0.5) << "before tone " << i + 1;
      }
    }
  }
}

TEST(SoundCard, ToneAndPauseOfOneHundredMillisecondsEach) {
  const auto played = record([](Speaker& card, Timeline& timeline) {
    sounds(card, timeline, 1000, 100, 100);
    sounds(card, timeline, 2000, 10, 0);  // marks where the pause ends
  });
  if (!played) GTEST_SKIP() << kTooBusy;
  const auto& [recording, rate] = *played;

  ASSERT_EQ(recording.tones.size(), 2u);
  EXPECT_NEAR(recording.tones[0].hz, 1000, 20);
  EXPECT_NEAR(ms(recording.tones[0].length, rate), 100, 1);
  EXPECT_NEAR(ms(recording.gaps[1].length, rate), 100, 1);
}

TEST(SoundCard, FrequenciesBelowNineteenHertzAreIgnored) {
  const auto played = record([](Speaker& card, Timeline& timeline) {
    card.sound(0, timeline.at());  // silent: stays silent
    card.sound(18, timeline.at());
    timeline.wait(5);
    card.sound(1000, timeline.at());
    for (const std::uint16_t hz : {0, 1, 18}) {  // sounding: the tone goes on unchanged
      timeline.wait(5);
      card.sound(hz, timeline.at());
    }
    timeline.wait(5);
    card.nosound(timeline.at());
    timeline.wait(1);
  });
  if (!played) GTEST_SKIP() << kTooBusy;
  const auto& [recording, rate] = *played;

  ASSERT_EQ(recording.tones.size(), 1u);
  EXPECT_NEAR(recording.tones[0].hz, 1000, 20);
  EXPECT_NEAR(ms(recording.tones[0].length, rate), 20, 1);
}

TEST(SoundCard, SilenceNowCutsTheToneAndLaterTonesStillPlay) {
  const auto played = record([](Speaker& card, Timeline& timeline) {
    card.sound(1000, timeline.at());  // never stopped
    timeline.wait(40);
    card.silence_now();
    timeline.wait(10);
    sounds(card, timeline, 2000, 10, 1);
  });
  if (!played) GTEST_SKIP() << kTooBusy;
  const auto& [recording, rate] = *played;

  // Left alone, the first tone would run 50 ms straight into the second.
  ASSERT_EQ(recording.tones.size(), 2u);
  EXPECT_NEAR(recording.tones[0].hz, 1000, 20);
  EXPECT_LT(ms(recording.tones[0].length, rate), 40);
  EXPECT_NEAR(recording.tones[1].hz, 2000, 40);
  EXPECT_NEAR(ms(recording.tones[1].length, rate), 10, 1);
}

}  // namespace
}  // namespace con::test
