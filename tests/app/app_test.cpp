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
using testing::matches_golden_tones;

// The register's clock when it waits for the exit lock's passcode.
std::int64_t passcode_wait_ms() {
  Harness h("3");
  h.reg.u = 11;
  EXPECT_THROW(run(h.reg), ScriptExhausted);
  return h.backend.now_ms();
}

TEST(MainMenu, FirstShowingPlaysThePowerUpThenWaitsAfterSelection) {
  Harness h;
  EXPECT_THROW(main(h.reg), ScriptExhausted);
  EXPECT_TRUE(matches_golden(h.screen(), "main_menu"));
  EXPECT_EQ(h.screen().cursor_col(), 24);
  EXPECT_EQ(h.screen().cursor_row(), 19);
  EXPECT_TRUE(matches_golden_tones(h, "power_up"));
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

TEST(MainMenu, TheChoiceOfThePointOfSaleIsAcknowledgedWithTheChirp) {
  Harness h("1");
  h.reg.u = 11;
  EXPECT_THROW(run(h.reg), ScriptExhausted);  // the sale menu waits
  EXPECT_TRUE(matches_golden_tones(h, "chirp"));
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
  EXPECT_TRUE(matches_golden_tones(h, "exit_lock_right"));
  EXPECT_FALSE(h.speaker.sounding());
}

TEST(ExitLock, ThePromptAppearsACharacterAtATimeAndTheKeyShowsAsAStar) {
  Harness h("3");
  h.reg.u = 11;
  EXPECT_THROW(run(h.reg), ScriptExhausted);  // waiting for the passcode
  EXPECT_EQ(h.screen().row_text(1).substr(0, 19), "Please enter code: ");
  EXPECT_TRUE(matches_golden(h.screen(), "exit_lock_prompt"));
  EXPECT_EQ(h.screen().cursor_col(), 20);
  EXPECT_EQ(h.screen().cursor_row(), 1);
  // 2 warning tones, then one chirp after each of the 19 characters.
  EXPECT_TRUE(matches_golden_tones(h, "exit_lock_prompt"));
}

TEST(ExitLock, AWrongKeyBuzzesAndGoesBackToTheMainMenuWithoutThePowerUp) {
  for (const char* wrong : {"1", "\r", "a"}) {
    Harness h("3");
    h.reg.u = 11;
    h.backend.type(wrong);
    EXPECT_THROW(run(h.reg), ScriptExhausted) << wrong;
    EXPECT_TRUE(matches_golden_tones(h, "exit_lock_wrong")) << wrong;
    EXPECT_TRUE(matches_golden(h.screen(), "main_menu_after_exit_lock")) << wrong;
  }
}

TEST(ExitLock, TheKeyShowsAsAStarRightOrWrong) {
  const std::int64_t key_taken = passcode_wait_ms();
  for (const char* key : {"0", "x"}) {
    Harness h("3");
    h.reg.u = 11;
    h.backend.type(key);
    std::string row1;
    h.backend.on_present = [&](const con::Screen& screen, std::int64_t now) {
      if (now == key_taken) row1 = screen.row_text(1).substr(0, 21);  // the 250 ms after it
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
