#include "platform/host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Cp437, GlyphsThatTheDoorShows) {
  struct Case { std::uint8_t byte; char32_t glyph; };
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'},
      {0xFE, U'\u25A0'}, {0x7F, U'\u2302'}, {0x41, U'A'},      {0x7E, U'~'},
      {0xC9, U'\u2554'}, {0xBB, U'\u2557'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'}, {0xCD, U'\u2550'},
      {0xBA, U'\u2551'}, {0xDA, U'\u250C'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xD9, U'\u2518'},
      {0xC4, U'\u2500'}, {0xB3, U'\u2502'}, {0xC5, U'\u253C'}, {0xCE, U'\u256C'},
      {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'},
      {0x80, U'\u00C7'}, {0x9C, U'\u00A3'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'},
      // both blanks of the PC show as a space
      {0x00, U' '},      {0xFF, U' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << std::hex << int(c.byte);
  }
}

// 0x00 and 0xFF stay out of the loop because both show as the space that 0x20 already has, and the
// set would report a repeat.
TEST(Cp437, EveryByteHasAGlyphOfItsOwnAndNoneIsAControl) {
  std::set<char32_t> seen;
  for (int b = 0x01; b <= 0xFE; ++b) {
    const char32_t g = Cp437Glyph(static_cast<std::uint8_t>(b));
    EXPECT_GE(g, U' ') << std::hex << b;
    EXPECT_FALSE(g >= 0x7F && g < 0xA0) << std::hex << b;
    EXPECT_TRUE(seen.insert(g).second) << "glyph used twice, at " << std::hex << b;
  }
}

TEST(Cp437, TypedCharactersFindTheirByte) {
  for (int b = 0x20; b <= 0xFE; ++b) {
    // 0x7F shows as U+2302, which finds no byte when typed, as checked below.
    if (b == 0x7F) continue;
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(UnicodeToCp437(Cp437Glyph(byte)), byte) << std::hex << b;
  }
  // 0xFF shows as a plain space, and a space goes back to 0x20, so it takes the no-break space to
  // reach 0xFF.
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u263A'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u2302'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\x07'), std::nullopt);
}

TEST(Cp437, AsciiStandInsKeepTheShapeReadable) {
  const std::string line = {Cp437AsciiFallback(0xC9), Cp437AsciiFallback(0xCD),
                            Cp437AsciiFallback(0xBB), Cp437AsciiFallback(0xBA),
                            Cp437AsciiFallback(0xB3), Cp437AsciiFallback(0xB1),
                            Cp437AsciiFallback(0xFE), Cp437AsciiFallback('x'),
                            Cp437AsciiFallback(0x01), Cp437AsciiFallback(0x00)};
  EXPECT_EQ(line, "+-+||##x? ");
}

TEST(Cp437, Utf8Encoding) {
  struct Case { char32_t c; std::string bytes; };
  const Case cases[] = {
      {U'A', "A"}, {U'\u00E9', "\xC3\xA9"}, {U'\u2554', "\xE2\x95\x94"},
      {U'\u263A', "\xE2\x98\xBA"}, {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    char out[4];
    // The returned count sets the string's length, so the encoder need not write a terminating
    // zero.
    const std::size_t n = EncodeUtf8(c.c, out);
    EXPECT_EQ(std::string(out, n), c.bytes);
  }
}

}  // namespace
