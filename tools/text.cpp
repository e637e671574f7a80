// Code page 437 both ways for the owner's tools.
#include "tools/text.h"

#include <cstdint>
#include <cstdio>

#include "console/cp437.h"
#include "files/text_rules.h"

namespace tools {

// Converts between code page 437 and UTF-8 one character at a time, stepping through UTF-8 by the
// length that decode_utf8 reports. Showing text accepts every byte, while reading it back stops at
// the first character that cannot be stored and names it in the error.
std::string shown(std::string_view cp437, std::size_t max) {
  std::string out;
  std::size_t count = 0;
  for (char c : cp437) {
    if (count++ == max) {
      out += "\u2026";
      break;
    }
    con::append_utf8(out, con::cp437_to_unicode(static_cast<std::uint8_t>(c)));
  }
  return out;
}

std::string utf8_giveaway(std::string_view bytes) {
  std::string first;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = 1;
    // One broken sequence settles it: a lone 0x82, an accented e in code page 437, is not UTF-8.
    if (!txt::decode_utf8(bytes, i, length)) return {};
    if (length > 1 && first.empty()) first = bytes.substr(i, length);
    i += length;
  }
  return first;
}

// On failure `out` keeps the characters converted so far, so use it only after true.
bool to_cp437(std::string_view utf8, std::string& out, std::string& error) {
  out.clear();
  char buf[96];
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const auto cp = txt::decode_utf8(utf8, i, length);
    if (!cp) {
      error = "is not UTF-8 text (save the CSV file as UTF-8)";
      return false;
    }
    const std::string glyph(utf8.substr(i, length));
    i += length;
    if (is_control(*cp)) {
      std::snprintf(buf, sizeof buf, "holds the control character U+%04X", unsigned(*cp));
      error = buf;
      return false;
    }
    const auto byte = con::unicode_to_cp437(*cp);
    if (!byte) {
      std::snprintf(buf, sizeof buf, "holds '%s' (U+%04X), which code page 437 has no glyph for",
                    glyph.c_str(), unsigned(*cp));
      error = buf;
      return false;
    }
    // The second control check is on the result: U+263A is no control character, yet its place in
    // code page 437 is 0x01.
    if (is_control(*byte)) {
      std::snprintf(buf, sizeof buf,
                    "holds '%s', which is the control code 0x%02X in code page 437", glyph.c_str(),
                    unsigned(*byte));
      error = buf;
      return false;
    }
    out += static_cast<char>(*byte);
  }
  return true;
}

}  // namespace tools
