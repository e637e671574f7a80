// The keyboard as a terminal sends it: bytes in, keys out. UTF-8 characters become code page
// 437 keys, the escape sequences of cursor and function keys become named keys, and whatever
// else a terminal sends on its own (its replies: OSC, DCS, SOS, PM and APC strings, control
// sequences of any length, with seven-bit or eight-bit introducers) is one key that no screen
// takes, never keys of its own. One that never ends is given up after a second.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"

namespace con {

// Keys with a byte of their own.
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyDelete = 127;  // the Delete key; line input takes it as Backspace

// Keys with no byte.
namespace key {
inline constexpr int up = kKeySpecial + 1;
inline constexpr int down = kKeySpecial + 2;
inline constexpr int right = kKeySpecial + 3;
inline constexpr int left = kKeySpecial + 4;
inline constexpr int home = kKeySpecial + 5;
inline constexpr int end = kKeySpecial + 6;
inline constexpr int insert = kKeySpecial + 7;
inline constexpr int page_up = kKeySpecial + 8;
inline constexpr int page_down = kKeySpecial + 9;
inline constexpr int back_tab = kKeySpecial + 10;
inline constexpr int f1 = kKeySpecial + 0x20;                 // F1 to F12 follow on
inline constexpr int terminal_string = kKeySpecial + 0xFFFE;  // an OSC, DCS, SOS, PM or APC string
inline constexpr int unknown = kKeySpecial + 0xFFFF;          // a sequence or byte of no known key
inline constexpr int character = kKeySpecial + 0x10000;       // + a code point code page 437 lacks
inline constexpr int f(int n) {
  return f1 + n - 1;
}
}  // namespace key

// One key and the bytes it came from: [first, last], counted from the reader's first byte.
struct KeyEvent {
  int key;
  std::uint64_t first;
  std::uint64_t last;
  bool operator==(const KeyEvent&) const = default;
};

class KeyReader {
 public:
  // How long a control sequence or a terminal string may take to end: a terminal sends its
  // reply in one piece, so one that has not ended by then never will (a cut reply, a stray
  // introducer), and the keys after it are keys again.
  static constexpr Nanos kGiveUp = std::chrono::seconds(1);

  // `utf8`: the terminal sends UTF-8; otherwise each byte is one Latin-1 character.
  explicit KeyReader(bool utf8 = true) : utf8_(utf8) {}

  // Takes the bytes read at `now`; the keys they complete are appended to `out`. A sequence or
  // string that is due (give_up_at) is given up first. Fed without times, none ever is.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out, Nanos now = Nanos(0));

  // Whether the last bytes may be a key on their own or the start of a longer one (a lone Esc,
  // an Alt key, a cut character): the caller waits a moment, then calls idle().
  bool undecided() const;
  // No byte came for that moment: an undecided key is taken as it stands. A sequence or a
  // terminal string already under way goes on waiting for its end, until give_up_at.
  void idle(std::vector<KeyEvent>& out);

  // When the sequence or string under way is given up (kGiveUp after its first byte); -1 when
  // none is under way, or the key under way is undecided.
  Nanos give_up_at() const;
  // At `now` from give_up_at on, the sequence or string under way ends as it stands: one key
  // of the bytes read of it.
  void expire(Nanos now, std::vector<KeyEvent>& out);

 private:
  enum class State { ground, esc, csi, csi_bracket, ss3, string, string_esc, utf8 };

  void byte(std::uint8_t b, std::vector<KeyEvent>& out);
  void ground(std::uint8_t b, std::vector<KeyEvent>& out);
  bool introduce(char32_t c);
  char32_t string_c1(std::uint8_t b, std::uint64_t& begins);
  void emit(int key, std::uint64_t last, std::vector<KeyEvent>& out);
  int sequence_key(std::uint8_t final) const;
  void param(std::uint8_t b);

  bool utf8_;
  State state_ = State::ground;
  std::uint64_t pos_ = 0;    // the offset of the byte being read
  std::uint64_t start_ = 0;  // where the key under way began
  Nanos now_{0};             // when the bytes being read came
  Nanos since_{0};           // when the key under way began
  bool bare_ = false;        // a sequence or string with nothing after its introducer yet
  // The first parameters of a control sequence, enough to name any key; longer ones name none.
  char params_[16] = {};
  std::size_t nparams_ = 0;
  bool params_overflow_ = false;
  char32_t cp_ = 0;  // the character under way and the continuation bytes it still needs
  int need_ = 0;
  int had_ = 0;
  // In a string's text under UTF-8: the lead byte of the character under way and the
  // continuation bytes it still needs (so a 0x9C inside a character is text, not ST).
  std::uint8_t text_lead_ = 0;
  int text_need_ = 0;
};

}  // namespace con
