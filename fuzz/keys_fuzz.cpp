// The key reader: bytes in, keys out. Every byte read belongs to exactly one key, the keys in
// the order of their bytes, one after the other; every terminal string (OSC, DCS, SOS, PM, APC,
// ended by BEL or ESC \) is exactly one key, whatever came before it and however long it is;
// how the bytes are cut into reads changes no key.
//
// Input: a byte u (bit 0: the terminal sends UTF-8), then steps, each a byte s and what follows:
//   s % 4 == 0: a terminal string: a byte for its kind and terminator, a byte n, then n bytes of
//     its text (bytes that would end it become 'x'), repeated (s / 4 + 1) times over;
//   s % 4 == 1: s / 4 bytes taken as they stand (any keys, sequences, broken ones);
//   s % 4 == 2: a pause (the reader's idle) here, unless it falls inside a key's first two bytes;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::uint8_t u;
  if (!in.take(u)) return 0;
  const bool utf8 = u & 1;

  std::string bytes;
  std::vector<Span> strings;
  std::vector<std::size_t> pauses, cuts;
  std::uint8_t s;
  while (in.take(s)) {
    switch (s % 4) {
      case 0: {
        std::uint8_t kind = 0, n = 0;
        in.take(kind);
        in.take(n);
        static const char kIntro[] = {']', 'P', 'X', '^', '_'};
        const std::size_t first = bytes.size();
        bytes += '\x1b';
        bytes += kIntro[kind % 5];
        std::string text;
        for (std::uint8_t i = 0, b; i < n && in.take(b); ++i)
          text += (b == 0x07 || b == 0x1b || b == 0x18 || b == 0x1a) ? 'x' : static_cast<char>(b);
        for (int r = 0; r <= s / 4; ++r) bytes += text;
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
        pauses.push_back(bytes.size());
        break;
      default:
        cuts.push_back(bytes.size());
        break;
    }
  }
  // No pause between a string's escape and its introducer, nor right after the introducer: a
  // terminal sends its reply in one piece, and a lone "ESC ]" is the Alt key it would be.
  std::vector<std::size_t> kept;
  for (std::size_t p : pauses) {
    bool inside = false;
    for (const Span& st : strings) inside |= p > st.first && p <= st.first + 2;
    if (!inside) kept.push_back(p);
  }

  // Read twice: cut into reads at the chosen places, and a byte at a time; both pausing at the
  // same places.
  auto run = [&](bool bytewise) {
    con::KeyReader reader(utf8);
    std::vector<con::KeyEvent> out;
    std::size_t at = 0, next_pause = 0, next_cut = 0;
    while (at < bytes.size() || next_pause < kept.size()) {
      while (next_pause < kept.size() && kept[next_pause] == at) {
        reader.idle(out);
        ++next_pause;
      }
      if (at >= bytes.size()) break;
      std::size_t end = bytes.size();
      if (next_pause < kept.size()) end = std::min(end, kept[next_pause]);
      while (next_cut < cuts.size() && cuts[next_cut] <= at) ++next_cut;
      if (next_cut < cuts.size()) end = std::min(end, cuts[next_cut]);
      if (bytewise) end = at + 1;
      reader.feed(std::string_view(bytes).substr(at, end - at), out);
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
