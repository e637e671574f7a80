// UTF-8 decoding, code page 437 both ways for the owner's tools.
#include "tools/text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "console/cp437.h"

namespace tools {
namespace {

// The code point starting at bytes[i] and its length, or nullopt when bytes[i] does not start
// a well-formed UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> decode(std::string_view bytes, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<std::uint8_t>(bytes[i]);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > bytes.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<std::uint8_t>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

bool is_control(std::uint32_t c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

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
    if (!decode(bytes, i, length)) return {};
    if (length > 1 && first.empty()) first = bytes.substr(i, length);
    i += length;
  }
  return first;
}

bool to_cp437(std::string_view utf8, std::string& out, std::string& error) {
  out.clear();
  char buf[96];
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const auto cp = decode(utf8, i, length);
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
