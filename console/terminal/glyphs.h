// The line-drawing stand-ins for code page 437's box and block glyphs, for terminals whose
// locale cannot show the Unicode glyphs: each such byte names one of the terminal's
// line-drawing characters; every other byte shows as itself when it is ASCII and as "?"
// otherwise.
#pragma once

#include <cstdint>

namespace con {

enum class LineGlyph {
  none,  // not a line-drawing glyph
  upper_left,
  upper_right,
  lower_left,
  lower_right,
  horizontal,
  vertical,
  tee_right,  // ┤: a vertical line with a stub to the left
  tee_left,   // ├
  tee_down,   // ┬
  tee_up,     // ┴
  cross,
  checkerboard,
  block,
  degree,
  plus_minus,
  bullet,
};

LineGlyph line_glyph(std::uint8_t byte);

// What a terminal without the Unicode glyphs shows for a byte that has no line-drawing
// stand-in: the ASCII character itself, a blank for the control codes' pictures, "?" for the
// rest.
char32_t plain_glyph(std::uint8_t byte);

}  // namespace con
