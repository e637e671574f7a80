// The keyboard as a terminal sends it: bytes in, keys out. UTF-8 characters become code page
// 437 keys, the escape sequences of cursor and function keys become named keys, and whatever
// else a terminal sends on its own (its replies: OSC, DCS, SOS, PM and APC strings, control
// sequences of any length) is one key that no screen takes, never keys of its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace con {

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
  // `utf8`: the terminal sends UTF-8; otherwise each byte is one Latin-1 character.
  explicit KeyReader(bool utf8 = true) : utf8_(utf8) {}

  // Takes the bytes; the keys they complete are appended to `out`.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);

  // Whether the last bytes may be a key on their own or the start of a longer one (a lone Esc,
  // an Alt key, a cut character): the caller waits a moment, then calls idle().
  bool undecided() const;
  // No byte came for that moment: an undecided key is taken as it stands. A sequence or a
  // terminal string already under way goes on waiting for its end, however long it takes.
  void idle(std::vector<KeyEvent>& out);

 private:
  enum class State { ground, esc, csi, csi_bracket, ss3, string, string_esc, utf8 };

  void byte(std::uint8_t b, std::vector<KeyEvent>& out);
  void ground(std::uint8_t b, std::vector<KeyEvent>& out);
  void emit(int key, std::uint64_t last, std::vector<KeyEvent>& out);
  int sequence_key(std::uint8_t final) const;
  void param(std::uint8_t b);

  bool utf8_;
  State state_ = State::ground;
  std::uint64_t pos_ = 0;    // the offset of the byte being read
  std::uint64_t start_ = 0;  // where the key under way began
  bool bare_ = false;        // a sequence or string with nothing after its introducer yet
  // The first parameters of a control sequence, enough to name any key; longer ones name none.
  char params_[16] = {};
  std::size_t nparams_ = 0;
  bool params_overflow_ = false;
  char32_t cp_ = 0;  // the character under way and the continuation bytes it still needs
  int need_ = 0;
  int had_ = 0;
};

}  // namespace con
