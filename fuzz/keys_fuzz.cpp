// The key reader: bytes in, keys out. Every byte read belongs to exactly one key, the keys in
// the order of their bytes, one after the other; every terminal string (OSC, DCS, SOS, PM, APC,
// with a seven-bit or an eight-bit introducer, ended by BEL, ESC \ or ST) is exactly one key,
// whatever came before it and however long it is; how the bytes are cut into reads changes no
// key; whatever is given up for never ending is given up whole.
//
// Input: a byte u (bit 0: the terminal sends UTF-8), then steps, each a byte s and what follows:
//   s % 4 == 0: a terminal string: a byte for its kind (% 5), its introducer (bit 0x40: the C1
//     one, as a byte or under UTF-8 as a character) and terminator (bit 0x20: ST, the same way;
//     else bit 0x80: ESC \, or BEL), a byte n, then n bytes of its text (bytes that would end
//     it become 'x'), repeated (s / 4 + 1) times over;
//   s % 4 == 1: s / 4 bytes taken as they stand (any keys, sequences, broken ones);
//   s % 4 == 2: a pause here, unless it falls inside a key's first two bytes: the reader's idle,
//     and for an odd s / 4 a pause long enough to give up what never ended (not inside a
//     string made above);
//   s % 4 == 3: a cut between two reads.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/terminal/keys.h"
#include "fuzz/support.h"

namespace {

using fuzz::fail;

struct Span {
  std::uint64_t first, last;
};

struct Pause {
  std::size_t at;
  bool long_one;
};

// The eight-bit form of a C1 control: one byte, or its UTF-8 character.
std::string c1(std::uint8_t code, bool utf8) {
  if (!utf8) return std::string(1, static_cast<char>(code));
  return std::string{'\xc2', static_cast<char>(code)};
}

// Bytes that end a string, or begin a key of their own inside one.
bool ends_a_string(std::uint8_t b) {
  switch (b) {
    case 0x07:
    case 0x1b:
    case 0x18:
    case 0x1a:
    case 0x90:
    case 0x98:
    case 0x9b:
    case 0x9c:
    case 0x9d:
    case 0x9e:
    case 0x9f:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::uint8_t u;
  if (!in.take(u)) return 0;
  const bool utf8 = u & 1;

  std::string bytes;
  std::vector<Span> strings;
  std::vector<Pause> pauses;
  std::vector<std::size_t> cuts;
  std::uint8_t s;
  while (in.take(s)) {
    switch (s % 4) {
      case 0: {
        std::uint8_t kind = 0, n = 0;
        in.take(kind);
        in.take(n);
        static const char kIntro[] = {']', 'P', 'X', '^', '_'};
        static const std::uint8_t kIntro8[] = {0x9d, 0x90, 0x98, 0x9e, 0x9f};
        const std::size_t first = bytes.size();
        if (kind & 0x40) {
          bytes += c1(kIntro8[kind % 5], utf8);
        } else {
          bytes += '\x1b';
          bytes += kIntro[kind % 5];
        }
        std::string text;
        for (std::uint8_t i = 0, b; i < n && in.take(b); ++i)
          text += ends_a_string(b) ? 'x' : static_cast<char>(b);
        for (int r = 0; r <= s / 4; ++r) bytes += text;
        if (kind & 0x20)
          bytes += c1(0x9c, utf8);
        else
          bytes += (kind & 0x80) ? std::string("\x1b\\") : std::string("\a");
        strings.push_back({first, bytes.size() - 1});
        break;
      }
      case 1:
        for (int i = 0; i < s / 4; ++i) {
          std::uint8_t c;
          if (!in.take(c)) break;
          bytes += static_cast<char>(c);
        }
        break;
      case 2:
        pauses.push_back({bytes.size(), (s / 4) % 2 == 1});
        break;
      default:
        cuts.push_back(bytes.size());
        break;
    }
  }
  // No pause between a string's escape and its introducer, nor right after the introducer: a
  // terminal sends its reply in one piece, and a lone "ESC ]" is the Alt key it would be. No
  // long pause inside a string: it would be given up there.
  std::vector<Pause> kept;
  for (const Pause& p : pauses) {
    bool inside = false;
    for (const Span& st : strings)
      inside |= p.at > st.first && p.at <= (p.long_one ? st.last : st.first + 2);
    if (!inside) kept.push_back(p);
  }

  // Read twice: cut into reads at the chosen places, and a byte at a time; both pausing at the
  // same places.
  auto run = [&](bool bytewise) {
    con::KeyReader reader(utf8);
    std::vector<con::KeyEvent> out;
    std::size_t at = 0, next_pause = 0, next_cut = 0;
    con::Nanos now(0);
    while (at < bytes.size() || next_pause < kept.size()) {
      while (next_pause < kept.size() && kept[next_pause].at == at) {
        reader.idle(out);
        if (kept[next_pause].long_one) {
          now += con::KeyReader::kGiveUp;
          reader.expire(now, out);
          const con::Nanos due = reader.give_up_at();
          if (due.count() >= 0 && due <= now) fail("a sequence left due after it was given up");
        }
        ++next_pause;
      }
      if (at >= bytes.size()) break;
      std::size_t end = bytes.size();
      if (next_pause < kept.size()) end = std::min(end, kept[next_pause].at);
      while (next_cut < cuts.size() && cuts[next_cut] <= at) ++next_cut;
      if (next_cut < cuts.size()) end = std::min(end, cuts[next_cut]);
      if (bytewise) end = at + 1;
      reader.feed(std::string_view(bytes).substr(at, end - at), out, now);
      at = end;
    }
    reader.idle(out);
    return out;
  };
  const std::vector<con::KeyEvent> keys = run(false);
  if (run(true) != keys) fail("the keys depend on how the bytes were cut into reads");

  std::uint64_t expect_first = 0;
  for (const con::KeyEvent& k : keys) {
    if (k.first != expect_first || k.last < k.first || k.last >= bytes.size())
      fail("key %d holds bytes %llu to %llu; the next byte is %llu", k.key,
           static_cast<unsigned long long>(k.first), static_cast<unsigned long long>(k.last),
           static_cast<unsigned long long>(expect_first));
    if (k.key < 0 || (k.key > 255 && k.key < con::kKeySpecial)) fail("key %d", k.key);
    expect_first = k.last + 1;
  }
  for (const Span& st : strings) {
    bool one = false;
    for (const con::KeyEvent& k : keys)
      one |= k.first == st.first && k.last == st.last && k.key == con::key::terminal_string;
    if (!one)
      fail("the terminal string at bytes %llu to %llu is not one key: %s",
           static_cast<unsigned long long>(st.first), static_cast<unsigned long long>(st.last),
           fuzz::escaped(std::string_view(bytes).substr(st.first, st.last - st.first + 1)).c_str());
  }
  return 0;
}
