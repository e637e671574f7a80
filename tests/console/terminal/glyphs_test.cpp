// The line-drawing stand-ins of code page 437's glyphs, for terminals without UTF-8.
#include "console/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <map>

namespace con {
namespace {

TEST(Glyphs, EveryLineDrawingStandIn) {
  using G = LineGlyph;
  const std::map<int, G> expected = {
      {201, G::upper_left},   {218, G::upper_left},   {213, G::upper_left},   {214, G::upper_left},
      {187, G::upper_right},  {191, G::upper_right},  {184, G::upper_right},  {183, G::upper_right},
      {200, G::lower_left},   {192, G::lower_left},   {212, G::lower_left},   {211, G::lower_left},
      {188, G::lower_right},  {217, G::lower_right},  {190, G::lower_right},  {189, G::lower_right},
      {205, G::horizontal},   {196, G::horizontal},   {186, G::vertical},     {179, G::vertical},
      {185, G::tee_right},    {180, G::tee_right},    {181, G::tee_right},    {182, G::tee_right},
      {204, G::tee_left},     {195, G::tee_left},     {198, G::tee_left},     {199, G::tee_left},
      {203, G::tee_down},     {194, G::tee_down},     {209, G::tee_down},     {210, G::tee_down},
      {202, G::tee_up},       {193, G::tee_up},       {207, G::tee_up},       {208, G::tee_up},
      {206, G::cross},        {197, G::cross},        {215, G::cross},        {216, G::cross},
      {176, G::checkerboard}, {177, G::checkerboard}, {178, G::checkerboard}, {219, G::block},
      {220, G::block},        {221, G::block},        {222, G::block},        {223, G::block},
      {254, G::block},        {248, G::degree},       {241, G::plus_minus},   {250, G::bullet},
      {249, G::bullet},       {7, G::bullet},
  };
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const auto it = expected.find(byte);
    EXPECT_EQ(line_glyph(static_cast<std::uint8_t>(byte)),
              it == expected.end() ? G::none : it->second)
        << "byte " << byte;
  }
}

TEST(Glyphs, BytesWithoutAStandInShowAsASCIIOrAQuestionMark) {
  struct Case {
    int byte;
    char32_t shown;
  };
  // '~' is 126, the last printable ASCII byte; 127 is a control code and shows as a blank, like 1
  // and 27.
  for (const Case& c :
       {Case{'A', U'A'}, Case{'~', U'~'}, Case{' ', U' '}, Case{1, U' '}, Case{27, U' '},
        Case{127, U' '}, Case{130, U'?'}, Case{224, U'?'}, Case{255, U'?'}}) {
    EXPECT_EQ(plain_glyph(static_cast<std::uint8_t>(c.byte)), c.shown) << "byte " << c.byte;
  }
}

}  // namespace
}  // namespace con
