#include "platform/host/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the bytes as characters (as wget_wch hands out bytes of a sequence
// ncurses did not recognise) and lets the ESC window run out at the end.
std::vector<std::uint16_t> Decode(const std::u32string& input) {
  KeyDecoder decoder;
  std::vector<std::uint16_t> keys;
  for (char32_t c : input) decoder.Feed(TerminalInput{false, static_cast<std::uint32_t>(c)}, keys);
  decoder.Expire(keys);
  return keys;
}

using Keys = std::vector<std::uint16_t>;

TEST(TerminalKeys, CursesKeyCodesBecomePcScanCodes) {
  struct Case { int code; std::uint16_t word; };
  const Case cases[] = {
      {KEY_F(1), 0x3B00},  {KEY_F(2), 0x3C00},  {KEY_F(10), 0x4400},
      // xterm and tmux: F13-F24 are the shifted keys, F25-F36 the control ones
      {KEY_F(13), 0x5400}, {KEY_F(17), 0x5800}, {KEY_F(22), 0x5D00},
      {KEY_F(25), 0x5E00}, {KEY_F(30), 0x6300}, {KEY_F(34), 0x6700},
      {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100}, {KEY_HOME, 0x4700}, {KEY_END, 0x4F00},
      {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00}, {KEY_RIGHT, 0x4D00},
      {KEY_IC, 0x5200},    {KEY_DC, 0x5300},    {KEY_BACKSPACE, 0x0E08}, {KEY_ENTER, 0x1C0D},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    Keys keys;
    decoder.Feed(TerminalInput{true, static_cast<std::uint32_t>(c.code)}, keys);
    EXPECT_EQ(keys, Keys{c.word}) << keyname(c.code);
  }
}

TEST(TerminalKeys, UnknownCursesKeysGiveNothing) {
  for (int code : {KEY_MOUSE, KEY_F(0), KEY_F(61), KEY_MAX + 7}) {
    KeyDecoder decoder;
    Keys keys;
    decoder.Feed(TerminalInput{true, static_cast<std::uint32_t>(code)}, keys);
    EXPECT_TRUE(keys.empty()) << code;
  }
}

TEST(TerminalKeys, EscapeThenLetterIsAltWithThePcScanCode) {
  // The letter rows of a PC keyboard and the scan code each row starts at.
  struct Row { const char* letters; std::uint8_t firstScan; };
  const Row rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const Row& row : rows) {
    for (int i = 0; row.letters[i] != 0; ++i) {
      const auto scan = static_cast<std::uint16_t>((row.firstScan + i) << 8);
      const char32_t upper = static_cast<char32_t>(row.letters[i]);
      const char32_t lower = upper - U'A' + U'a';
      EXPECT_EQ(Decode(std::u32string{0x1B, lower}), Keys{scan}) << row.letters[i];
      EXPECT_EQ(Decode(std::u32string{0x1B, upper}), Keys{scan}) << row.letters[i];
    }
  }
}

TEST(TerminalKeys, EscapeSequencesNcursesDidNotKnow) {
  struct Case { const char32_t* input; Keys keys; };
  const Case cases[] = {
      {U"\x1bOP", {0x3B00}},          {U"\x1bOS", {0x3E00}},
      {U"\x1b[11~", {0x3B00}},        {U"\x1b[15~", {0x3F00}},  {U"\x1b[21~", {0x4400}},
      {U"\x1b[1;2P", {0x5400}},       {U"\x1b[1;2S", {0x5700}}, {U"\x1b[15;2~", {0x5800}},
      {U"\x1b[21;2~", {0x5D00}},      {U"\x1bO2P", {0x5400}},
      {U"\x1b[1;5P", {0x5E00}},       {U"\x1b[17;5~", {0x6300}}, {U"\x1b[21;5~", {0x6700}},
      {U"\x1b[1;3P", {0x6800}},       {U"\x1b[23~", {0x8500}},  {U"\x1b[24;2~", {0x8800}},
      {U"\x1b[5~", {0x4900}},         {U"\x1b[6~", {0x5100}},
      {U"\x1b[1~", {0x4700}},         {U"\x1b[4~", {0x4F00}},   {U"\x1b[H", {0x4700}},
      {U"\x1b[F", {0x4F00}},          {U"\x1bOH", {0x4700}},    {U"\x1b[7~", {0x4700}},
      {U"\x1b[A", {0x4800}},          {U"\x1bOB", {0x5000}},    {U"\x1b[1;5D", {0x4B00}},
      {U"\x1b[C", {0x4D00}},          {U"\x1b[2~", {0x5200}},   {U"\x1b[3~", {0x5300}},
      {U"\x1b[Z", {0x0F00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.input), c.keys) << std::string(c.input, c.input + std::char_traits<char32_t>::length(c.input)).substr(1);
  }
}

TEST(TerminalKeys, CharactersTypedOnTheirOwn) {
  struct Case { char32_t c; std::uint16_t word; };
  const Case cases[] = {
      {U'\r', 0x1C0D}, {U'\t', 0x0F09}, {0x7F, 0x0E08}, {U'\b', 0x0E08},
      {0x01, 0x1E01},  {0x03, 0x2E03},  {0x1A, 0x2C1A}, {0x0A, 0x240A},
      {U'a', 0x1E61},  {U'A', 0x1E41},  {U'q', 0x1071}, {U'm', 0x326D},
      {U'1', 0x0231},  {U'0', 0x0B30},  {U' ', 0x3920}, {U'/', 0x352F}, {U'~', 0x297E},
      // typed Unicode reaches the door as its code page 437 byte
      {0x00E9, 0x0082}, {0x00A3, 0x009C}, {0x00DF, 0x00E1}, {0x2591, 0x00B0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(std::u32string{c.c}), Keys{c.word}) << static_cast<std::uint32_t>(c.c);
  }
}

TEST(TerminalKeys, CharactersWithoutACodePageByteAreDropped) {
  EXPECT_TRUE(Decode(U"\u20AC").empty());  // euro sign
  EXPECT_TRUE(Decode(U"\u4E2D").empty());
  // The smiley is a glyph of the control range; typing it is not Ctrl-A.
  EXPECT_TRUE(Decode(U"\u263A").empty());
}

TEST(TerminalKeys, EscapeAloneAndEscapeFollowedByOtherThings) {
  struct Case { const char32_t* input; Keys keys; };
  const Case cases[] = {
      {U"\x1b", {0x011B}},
      {U"\x1b\x1b", {0x011B, 0x011B}},
      {U"\x1b\x1bx", {0x011B, 0x2D00}},
      {U"\x1b\r", {0x011B, 0x1C0D}},
      {U"\x1b!", {0x011B, 0x0221}},
      {U"\x1b" U"1", {0x7800}},
      {U"\x1b" U"0", {0x8100}},
      // ESC O and ESC [ with nothing after them were typed as Alt-O, Alt-[
      {U"\x1bO", {0x1800}},
      {U"\x1b[", {0x1A00}},
      // a sequence cut off or unknown names no key, and what follows is intact
      {U"\x1b[1;", {}},
      {U"\x1b[99~a", {0x1E61}},
      {U"\x1b[?1;2cb", {0x3062}},
      {U"\x1b[123456789012345678901234~c", {0x2E63}},
      {U"\x1b[1\ra", {0x1C0D, 0x1E61}},
  };
  for (const Case& c : cases) {
    const std::u32string input(c.input);
    EXPECT_EQ(Decode(input), c.keys) << "case of length " << input.size();
  }
}

TEST(TerminalKeys, EscapeHeldBackUntilTheWindowEndsOrAKeyCodeArrives) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed(TerminalInput{false, 0x1B}, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed(TerminalInput{true, static_cast<std::uint32_t>(KEY_F(1))}, keys);
  EXPECT_EQ(keys, (Keys{0x011B, 0x3B00}));
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
