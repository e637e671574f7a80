// The key reader: a small state machine over the bytes of the keyboard, after ECMA-48's
// forms. A control sequence (ESC [ or ESC O, parameters, intermediates, a final byte) is one key;
// a control string (ESC ] OSC, ESC P DCS, ESC X SOS, ESC ^ PM, ESC _ APC) runs to BEL, ESC \ or
// ST (or is cancelled by CAN or SUB) and is one key whatever its length. The eight-bit
// introducers (CSI, OSC, DCS, SOS, PM, APC as one C1 byte, or as their UTF-8 characters) begin
// the same keys, and, like an escape, end a string under way.
#include "console/terminal/keys.h"

#include <algorithm>

#include "console/cp437.h"

namespace con {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr char32_t kCsi = 0x9B;
constexpr char32_t kSt = 0x9C;

bool is_string_introducer(char32_t c) {
  return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F;  // DCS SOS OSC PM APC
}
bool is_c1(std::uint8_t b) {
  return b >= 0x80 && b <= 0x9F;
}
// The continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int continuations(std::uint8_t b) {
  return b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
}

bool is_param(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

int character_key(char32_t cp) {
  if (cp == 0x7F) return kKeyBackspace;  // what the Backspace key sends
  if (auto byte = unicode_to_cp437(cp)) return *byte;
  return key::character + static_cast<int>(cp);
}

// The first number of a parameter string ("15;2" gives 15); -1 when there is none. Numbers past
// any key's (1000 and more) all come out as 1000.
int first_number(const char* p, std::size_t n) {
  int v = -1;
  for (std::size_t i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
    v = std::min((v < 0 ? 0 : v * 10) + (p[i] - '0'), 1000);
  return v;
}

}  // namespace

void KeyReader::feed(std::string_view bytes, std::vector<KeyEvent>& out, Nanos now) {
  now_ = now;
  expire(now, out);
  for (char c : bytes) {
    byte(static_cast<std::uint8_t>(c), out);
    ++pos_;
  }
}

bool KeyReader::undecided() const {
  switch (state_) {
    case State::esc:
    case State::utf8:
      return true;
    case State::csi:
    case State::ss3:
    case State::string:
      return bare_;
    default:
      return false;
  }
}

void KeyReader::idle(std::vector<KeyEvent>& out) {
  if (!undecided()) return;
  // pos_ is one past the last byte read. Besides a lone Esc: a cut character, or Alt and one of
  // [, O, ], P, X, ^ or _.
  emit(state_ == State::esc ? kKeyEsc : key::unknown, pos_ - 1, out);
}

Nanos KeyReader::give_up_at() const {
  switch (state_) {
    case State::csi:
    case State::csi_bracket:
    case State::ss3:
    case State::string:
    case State::string_esc:
      return undecided() ? Nanos(-1) : since_ + kGiveUp;
    default:
      return Nanos(-1);
  }
}

void KeyReader::expire(Nanos now, std::vector<KeyEvent>& out) {
  const Nanos at = give_up_at();
  if (at < Nanos(0) || now < at) return;
  const bool string = state_ == State::string || state_ == State::string_esc;
  emit(string ? key::terminal_string : key::unknown, pos_ - 1, out);
}

void KeyReader::emit(int k, std::uint64_t last, std::vector<KeyEvent>& out) {
  out.push_back({k, start_, last});
  state_ = State::ground;
}

void KeyReader::param(std::uint8_t b) {
  bare_ = false;
  if (nparams_ < sizeof params_)
    params_[nparams_++] = static_cast<char>(b);
  else
    params_overflow_ = true;
}

// An eight-bit introducer begins its sequence or string, with nothing in it yet; false for any
// other character.
bool KeyReader::introduce(char32_t c) {
  bare_ = false;  // no key is ever one of these alone
  if (c == kCsi) {
    nparams_ = 0;
    params_overflow_ = false;
    state_ = State::csi;
    return true;
  }
  if (!is_string_introducer(c)) return false;
  text_need_ = 0;
  state_ = State::string;
  return true;
}

// The C1 control that byte `b` of a string's text completes, 0 for none, and the offset of its
// first byte: the byte itself, or under UTF-8 the character U+0080 to U+009F it ends. Under
// UTF-8 a byte that continues any other character is text.
char32_t KeyReader::string_c1(std::uint8_t b, std::uint64_t& begins) {
  begins = pos_;
  if (!utf8_) return is_c1(b) ? b : 0;
  if ((b & 0xC0) == 0x80 && text_need_ > 0) {
    --text_need_;
    if (text_lead_ != 0xC2 || !is_c1(b)) return 0;
    begins = pos_ - 1;
    return b;
  }
  text_lead_ = b;
  text_need_ = continuations(b);
  return is_c1(b) ? b : 0;
}

void KeyReader::ground(std::uint8_t b, std::vector<KeyEvent>& out) {
  start_ = pos_;
  since_ = now_;
  if (b == kEsc) {
    state_ = State::esc;
    return;
  }
  if (is_c1(b) && introduce(b)) return;
  if (b < 0x80 || !utf8_) {
    emit(character_key(b), pos_, out);
    return;
  }
  // UTF-8: a lead byte and the continuation bytes it announces.
  if (b >= 0xC2 && b <= 0xDF) {
    cp_ = b & 0x1F;
    need_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp_ = b & 0x0F;
    need_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp_ = b & 0x07;
    need_ = 3;
  } else {
    emit(key::unknown, pos_, out);
    return;
  }
  had_ = 0;
  state_ = State::utf8;
}

void KeyReader::byte(std::uint8_t b, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::ground:
      ground(b, out);
      return;

    case State::esc:
      bare_ = true;
      nparams_ = 0;
      params_overflow_ = false;
      switch (b) {
        case '[':
          state_ = State::csi;
          return;
        case 'O':
          state_ = State::ss3;
          return;
        case ']':
        case 'P':
        case 'X':
        case '^':
        case '_':
          state_ = State::string;
          return;
        default:
          // Esc, then the key after it (how a terminal sends Alt and a key).
          emit(kKeyEsc, pos_ - 1, out);
          ground(b, out);
          return;
      }

    case State::csi:
    case State::ss3:
      if (state_ == State::csi && b == '[' && bare_) {
        state_ = State::csi_bracket;  // the Linux console's F1 to F5: ESC [ [ A to E
        return;
      }
      if (is_param(b) || is_intermediate(b)) {
        param(b);
        return;
      }
      if (is_final(b)) {
        emit(sequence_key(b), pos_, out);
        return;
      }
      // A byte no sequence holds: what came before it is one key, and the byte is read afresh.
      emit(key::unknown, pos_ - 1, out);
      ground(b, out);
      return;

    case State::csi_bracket:
      if (is_final(b)) {
        emit(b >= 'A' && b <= 'E' ? key::f(b - 'A' + 1) : key::unknown, pos_, out);
        return;
      }
      emit(key::unknown, pos_ - 1, out);
      ground(b, out);
      return;

    case State::string:
      bare_ = false;
      if (b == kBel || b == kCan || b == kSub) {
        emit(key::terminal_string, pos_, out);
      } else if (b == kEsc) {
        state_ = State::string_esc;
      } else if (std::uint64_t begins; const char32_t c1 = string_c1(b, begins)) {
        if (c1 == kSt) {
          emit(key::terminal_string, pos_, out);
        } else if (c1 == kCsi || is_string_introducer(c1)) {
          // Like an escape: the string ends, and the introducer begins a key of its own.
          emit(key::terminal_string, begins - 1, out);
          start_ = begins;
          since_ = now_;
          introduce(c1);
        }
      }
      return;

    case State::string_esc:
      if (b == '\\') {
        emit(key::terminal_string, pos_, out);
        return;
      }
      // An escape that is not the string terminator ends the string and begins a sequence of
      // its own.
      emit(key::terminal_string, pos_ - 2, out);
      start_ = pos_ - 1;
      since_ = now_;
      state_ = State::esc;
      byte(b, out);
      return;

    case State::utf8:
      if ((b & 0xC0) != 0x80) {
        emit(key::unknown, pos_ - 1, out);
        ground(b, out);
        return;
      }
      cp_ = cp_ << 6 | (b & 0x3F);
      ++had_;
      if (had_ < need_) return;
      {
        // Overlong forms, surrogates and code points past U+10FFFF name no character.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        const bool valid =
            cp_ >= kLeast[need_] && cp_ <= 0x10FFFF && !(cp_ >= 0xD800 && cp_ <= 0xDFFF);
        if (valid && introduce(cp_)) return;
        emit(valid ? character_key(cp_) : key::unknown, pos_, out);
      }
      return;
  }
}

int KeyReader::sequence_key(std::uint8_t final) const {
  if (params_overflow_) return key::unknown;
  // Private parameters (<, =, >, ?) and intermediates belong to a terminal's replies, not keys.
  for (std::size_t i = 0; i < nparams_; ++i) {
    const char c = params_[i];
    if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return key::unknown;
  }
  const int n = first_number(params_, nparams_);
  if (state_ == State::ss3) {
    // ESC O: cursor and function keys in application mode, and the keypad's keys.
    switch (final) {
      case 'M':
        return kKeyEnter;
      case 'j':
        return '*';
      case 'k':
        return '+';
      case 'l':
        return ',';
      case 'm':
        return '-';
      case 'n':
        return '.';
      case 'o':
        return '/';
      case 'X':
        return '=';
      default:
        if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
    }
  }
  switch (final) {
    case 'A':
      return key::up;
    case 'B':
      return key::down;
    case 'C':
      return key::right;
    case 'D':
      return key::left;
    case 'H':
      return key::home;
    case 'F':
      return key::end;
    case 'Z':
      return state_ == State::csi ? key::back_tab : key::unknown;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // F1 to F4: ESC O P, or with modifiers ESC [ 1 ; 2 P.
      if (state_ == State::ss3 || n == 1) return key::f(final - 'P' + 1);
      return key::unknown;
    case '~':
      if (state_ != State::csi) return key::unknown;
      switch (n) {
        case 1:
        case 7:
          return key::home;
        case 2:
          return key::insert;
        case 3:
          return kKeyDelete;
        case 4:
        case 8:
          return key::end;
        case 5:
          return key::page_up;
        case 6:
          return key::page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          return key::f(n - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          return key::f(n - 11);
        case 23:
        case 24:
          return key::f(n - 12);
        default:
          return key::unknown;
      }
    default:
      return key::unknown;
  }
}

}  // namespace con
