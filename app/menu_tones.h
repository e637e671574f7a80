// What the main menu and the exit lock play and wait for: the power-up's rising sweep and
// melody with the pauses around "Complete..", and the lock's opening tones, buzz and farewell.
#pragma once

#include <array>
#include <string_view>

#include "core/tones.h"

namespace qv {

// The power-up: 50 tones rising by 25 Hz from 1000 Hz, 30 ms each.
inline constexpr std::array<Tone, 50> kSweep = [] {
  std::array<Tone, 50> sweep{};
  for (int k = 1; k <= 50; ++k) sweep[k - 1] = {static_cast<std::uint16_t>(975 + 25 * k), 30, 0};
  return sweep;
}();

inline constexpr std::array<Tone, 16> kMelody = {{
    {945, 50, 1},
    {810, 50, 1},
    {1100, 50, 1},
    {1040, 40, 1},
    {1032, 50, 1},
    {1294, 50, 1},
    {980, 50, 1},
    {900, 20, 1},
    {1150, 60, 2},
    {1000, 50, 1},
    {1075, 50, 1},
    {970, 50, 1},
    {700, 50, 1},
    {1054, 30, 1},
    {1400, 50, 1},
    {950, 50, 1},
}};

inline constexpr int kBeforeComplete = 250;  // the melody's end to "Complete.."
inline constexpr int kAfterComplete = 500;   // "Complete.." to the main menu

// The exit lock: a pause and two tones, then the prompt, one chirp after each character.
inline constexpr int kLockPause = 250;
inline constexpr const auto& kLockOpens = kOpeningTones;
inline constexpr std::string_view kCodePrompt = "Please enter code: ";
// After the answer's "*": a pause, then the farewell for the passcode or the buzz for any other
// key.
inline constexpr int kAnswerPause = 250;
inline constexpr std::array<Tone, 2> kFarewell = {{{1500, 450, 100}, {2000, 500, 100}}};
inline constexpr std::array<Tone, 2> kBuzz = {{{90, 500, 10}, {50, 500, 200}}};

}  // namespace qv
