// Code page 437 and Unicode, both ways: every byte of the screen has one glyph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace con {

// The glyph of a code page 437 byte. Control codes show as the PC's graphic glyphs
// (1 is a smiling face, 27 an arrow); 0 and 255 show as blanks.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte whose glyph is `cp`, if code page 437 has one.
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// Appends the code point `cp` (a glyph from cp437_to_unicode, say) to `out` in UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace con
