// Text between the item file's code page 437 and the UTF-8 of the owner's terminal and CSV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// A C0 control character or DEL: never shown, never written into the item file.
constexpr bool is_control(std::uint32_t c) {
  return c < 0x20 || c == 0x7F;
}

// Code page 437 bytes as UTF-8, each byte its glyph (control bytes too, so nothing printed
// can drive a terminal), cut to `max` characters with an ellipsis.
std::string shown(std::string_view cp437, std::size_t max = 24);

// The first character of `bytes` when every byte of 0x80 or above belongs to a well-formed
// UTF-8 sequence and there is at least one such sequence: the text was most likely saved as
// UTF-8. Empty otherwise.
std::string utf8_giveaway(std::string_view bytes);

// UTF-8 to code page 437, one byte per character. False, with `error` saying why, for text
// that is not UTF-8, a control character, or a character code page 437 has no glyph for
// (or only one of its control-code glyphs, which a text file cannot hold).
bool to_cp437(std::string_view utf8, std::string& out, std::string& error);

}  // namespace tools
