// Code page 437's box glyphs as line-drawing characters: single, double and mixed lines all
// take the one line the terminal has.
#include "console/terminal/glyphs.h"

#include "console/cp437.h"

namespace con {

// Works on the code page 437 byte itself, many to one, so the byte cannot be recovered from the
// result; none sends the caller to plain_glyph.
LineGlyph line_glyph(std::uint8_t byte) {
  // clang-format off
  switch (byte) {
    // Corners, tees and crosses list the double form first, then the single, then the two mixed:
    // here ╔ ┌ ╒ ╓.
    case 201: case 218: case 213: case 214: return LineGlyph::upper_left;
    case 187: case 191: case 184: case 183: return LineGlyph::upper_right;
    case 200: case 192: case 212: case 211: return LineGlyph::lower_left;
    case 188: case 217: case 190: case 189: return LineGlyph::lower_right;
    case 205: case 196: return LineGlyph::horizontal;
    case 186: case 179: return LineGlyph::vertical;
    case 185: case 180: case 181: case 182: return LineGlyph::tee_right;
    case 204: case 195: case 198: case 199: return LineGlyph::tee_left;
    case 203: case 194: case 209: case 210: return LineGlyph::tee_down;
    case 202: case 193: case 207: case 208: return LineGlyph::tee_up;
    case 206: case 197: case 215: case 216: return LineGlyph::cross;
    case 176: case 177: case 178: return LineGlyph::checkerboard;
    // Half blocks and the small square (254) lose their shape and fill the cell.
    case 219: case 220: case 221: case 222: case 223: case 254: return LineGlyph::block;
    case 248: return LineGlyph::degree;
    case 241: return LineGlyph::plus_minus;
    // Byte 7 is a control code, but its picture is a bullet, so it is caught here rather than
    // blanked.
    case 250: case 249: case 7: return LineGlyph::bullet;
    default: return LineGlyph::none;
  }
  // clang-format on
}

char32_t plain_glyph(std::uint8_t byte) {
  const char32_t glyph = cp437_to_unicode(byte);
  // The glyph decides whether to substitute, the byte which substitute: 0x82 (é, U+00E9) gives
  // "?", while 0x7F, pictured as U+2302, gives a blank.
  if (glyph > 0x7E) return byte >= 0x80 ? U'?' : U' ';
  return glyph;
}

}  // namespace con
