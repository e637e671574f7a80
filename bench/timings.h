// The written timings the cashier's clock measures against, summed from the register's own
// sound tables and delays.
#pragma once

#include "app/menu_tones.h"
#include "core/chirp.h"

namespace bench::timing {

inline constexpr double kChirp = qv::length_ms(qv::kChirp);  // 44
inline constexpr double kComplete = qv::length_ms(qv::kSweep) + qv::length_ms(qv::kMelody) +
                                    qv::kBeforeComplete;  // "Powering Up" to "Complete..": 2517
inline constexpr double kPowerUp = kComplete + qv::kAfterComplete;  // to the main menu: 3017
inline constexpr int kPromptChars = static_cast<int>(qv::kCodePrompt.size());  // 19
inline constexpr double kPromptTyped = (kPromptChars - 1) * kChirp;            // first to last: 792
inline constexpr double kPrompt = kPromptChars * kChirp;  // first character to the key wait: 836
inline constexpr double kLockOpens =
    qv::kLockPause + qv::length_ms(qv::kLockOpens);  // "3" to the prompt: 650
inline constexpr double kWrongKey =
    qv::kAnswerPause + qv::length_ms(qv::kBuzz);       // "*" to the main menu: 1460
inline constexpr double kRightKey = qv::kAnswerPause;  // "*" to "Exiting..": 250
// The lookup's dots (inventory/lookup.cpp): 20 of them, 30 ms apart.
inline constexpr double kDot = 30;
inline constexpr int kDots = 20;
inline constexpr double kDotsShown = (kDots - 1) * kDot;  // first dot to the last: 570
inline constexpr double kSearch = kDots * kDot;           // first dot to the result: 600

}  // namespace bench::timing
