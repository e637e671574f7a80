// Start-up, the main menu and the exit lock, on the headless host.
#include <gtest/gtest.h>

#include "app/screens.h"
#include "tests/support/harness.h"

namespace qv {
namespace {

using con::ScriptExhausted;
using con::Tone;
using testing::Harness;
using testing::matches_golden;

std::vector<Tone> power_up_tones() {
  std::vector<Tone> tones;
  std::int64_t t = 0;
  for (int k = 1; k <= 50; ++k, t += 30) tones.push_back({std::uint16_t(975 + 25 * k), t, t + 30});
  const std::uint16_t melody[16][3] = {{945, 50, 1},  {810, 50, 1},  {1100, 50, 1}, {1040, 40, 1},
                                       {1032, 50, 1}, {1294, 50, 1}, {980, 50, 1},  {900, 20, 1},
                                       {1150, 60, 2}, {1000, 50, 1}, {1075, 50, 1}, {970, 50, 1},
                                       {700, 50, 1},  {1054, 30, 1}, {1400, 50, 1}, {950, 50, 1}};
  for (const auto& n : melody) {
    tones.push_back({n[0], t, t + n[1]});
    t += n[1] + n[2];
  }
  return tones;
}

std::vector<Tone> chirp_at(std::int64_t t) {
  return {
      {1000, t, t + 10}, {1500, t + 11, t + 21}, {2000, t + 22, t + 32}, {2500, t + 33, t + 43}};
}

TEST(MainMenu, FirstShowingPlaysThePowerUpThenWaitsAfterSelection) {
  Harness h;
  EXPECT_THROW(main(h.reg), ScriptExhausted);
  EXPECT_TRUE(matches_golden(h.screen(), "main_menu"));
  EXPECT_EQ(h.screen().cursor_col(), 24);
  EXPECT_EQ(h.screen().cursor_row(), 19);
  EXPECT_EQ(h.speaker.tones(), power_up_tones());
  EXPECT_EQ(h.backend.now_ms(), 3017);
  EXPECT_EQ(h.reg.u, 11);
  // The power-up box was on the screen while it played.
  EXPECT_TRUE(matches_golden(h.backend.shown(), "main_menu"));
}

TEST(MainMenu, ThePowerUpBoxStandsWhileItPlays) {
  Harness h;
  con::Screen at_complete;
  h.backend.on_present = [&](const con::Screen& screen, std::int64_t now) {
    if (now == 2517) at_complete = screen;  // the last delay of the power-up
  };
  EXPECT_THROW(main(h.reg), ScriptExhausted);
  EXPECT_TRUE(matches_golden(at_complete, "power_up"));
}

TEST(MainMenu, LaterShowingsSkipThePowerUpAndKeepWhatStandsOutsideTheBoxes) {
  Harness h;
  h.reg.u = 11;
  h.con.window(1, 1, 80, 25);
  h.con.gotoxy(1, 24);
  h.con.print("left on row 24");
  h.con.gotoxy(80, 5);
  h.con.print("#");
  h.con.window(4, 5, 77, 5);  // as the sale menu leaves it
  EXPECT_THROW(main(h.reg), ScriptExhausted);
  EXPECT_TRUE(h.speaker.tones().empty());
  EXPECT_EQ(h.backend.now_ms(), 0);
  EXPECT_EQ(h.screen().row_text(24).substr(0, 14), "left on row 24");
  EXPECT_EQ(h.screen().at(80, 5), '#');
  EXPECT_TRUE(matches_golden(h.screen(), "main_menu_with_leftovers"));
}

TEST(MainMenu, KeysThatAreNoChoiceGiveNoToneAndNoChange) {
  Harness h(
      "xq0\r\x1b"
      "9 ");
  h.reg.u = 11;
  h.backend.type_key(con::kKeySpecial + 5);
  EXPECT_THROW(main(h.reg), ScriptExhausted);
  EXPECT_TRUE(h.speaker.tones().empty());
  EXPECT_EQ(h.backend.now_ms(), 0);
  EXPECT_TRUE(matches_golden(h.screen(), "main_menu_again"));
  EXPECT_EQ(h.screen().cursor_col(), 24);
  EXPECT_EQ(h.screen().cursor_row(), 19);
}

TEST(ExitLock, TheRightKeyEndsTheRegisterWithStatusZero) {
  Harness h("3");
  h.reg.u = 11;
  h.reg.passcode = '7';
  h.backend.type("7");
  EXPECT_EQ(run(h.reg), 0);
  EXPECT_TRUE(matches_golden(h.screen(), "exiting"));
  EXPECT_EQ(h.screen().row_text(3).substr(16, 21), "Exiting..............");

  std::vector<Tone> expected = {{1000, 250, 350}, {1500, 450, 550}};
  std::int64_t t = 650;
  for (int i = 0; i < 19; ++i, t += 44)
    for (const Tone& tone : chirp_at(t)) expected.push_back(tone);
  t += 250;
  expected.push_back({1500, t, t + 450});
  expected.push_back({2000, t + 550, t + 1050});
  EXPECT_EQ(h.speaker.tones(), expected);
  EXPECT_EQ(h.backend.now_ms(), t + 1150);
  EXPECT_FALSE(h.speaker.sounding());
}

TEST(ExitLock, ThePromptAppearsACharacterAtATimeAndTheKeyShowsAsAStar) {
  Harness h("3");
  h.reg.u = 11;
  EXPECT_THROW(run(h.reg), ScriptExhausted);  // waiting for the passcode
  EXPECT_EQ(h.screen().row_text(1).substr(0, 19), "Please enter code: ");
  EXPECT_EQ(h.screen().cursor_col(), 20);
  EXPECT_EQ(h.screen().cursor_row(), 1);
  // 2 warning tones, then one chirp after each of the 19 characters.
  EXPECT_EQ(h.speaker.tones().size(), 2u + 19u * 4u);
  EXPECT_EQ(h.backend.now_ms(), 650 + 19 * 44);
}

TEST(ExitLock, AWrongKeyBuzzesAndGoesBackToTheMainMenuWithoutThePowerUp) {
  for (const char* wrong : {"1", "\r", "a"}) {
    Harness h("3");
    h.reg.u = 11;
    h.backend.type(wrong);
    EXPECT_THROW(run(h.reg), ScriptExhausted) << wrong;
    const auto& tones = h.speaker.tones();
    ASSERT_EQ(tones.size(), 2u + 19u * 4u + 2u) << wrong;
    const std::int64_t t = 650 + 19 * 44 + 250;
    EXPECT_EQ(tones[tones.size() - 2], (Tone{90, t, t + 500})) << wrong;
    EXPECT_EQ(tones.back(), (Tone{50, t + 510, t + 1010})) << wrong;
    EXPECT_TRUE(matches_golden(h.screen(), "main_menu_after_exit_lock")) << wrong;
  }
}

TEST(ExitLock, TheKeyShowsAsAStarRightOrWrong) {
  for (const char* key : {"0", "x"}) {
    Harness h("3");
    h.reg.u = 11;
    h.backend.type(key);
    std::string row1;
    h.backend.on_present = [&](const con::Screen& screen, std::int64_t now) {
      if (now == 650 + 19 * 44) row1 = screen.row_text(1).substr(0, 21);  // the 250 ms after it
    };
    try {
      run(h.reg);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(row1, "Please enter code: * ") << key;
  }
}

TEST(Run, ThePowerUpPlaysOnTheFirstMainMenuOnly) {
  Harness h("3x3x");
  EXPECT_THROW(run(h.reg), ScriptExhausted);
  const auto& tones = h.speaker.tones();
  const auto sweep_starts = std::count_if(tones.begin(), tones.end(), [](const Tone& t) {
    return t.hz == 1000 && t.end_ms - t.start_ms == 30;
  });
  EXPECT_EQ(sweep_starts, 1);
}

}  // namespace
}  // namespace qv
