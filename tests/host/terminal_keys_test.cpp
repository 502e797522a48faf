#include "platform/host/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::uint16_t>;
using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

TerminalInput Char(char32_t c) { return TerminalInput{false, static_cast<std::uint32_t>(c)}; }

// Feeds the bytes as characters (as wget_wch hands out bytes of a sequence
// ncurses did not recognise) all at once and lets the windows run out at
// the end.
std::vector<std::uint16_t> Decode(const std::u32string& input) {
  KeyDecoder decoder;
  std::vector<std::uint16_t> keys;
  for (char32_t c : input) decoder.Feed(Char(c), kStart, keys);
  decoder.Expire(keys);
  return keys;
}

// The sysop terminal's reading as time goes by: the parts of the input come
// with the pauses before them, and in between the decoder is ticked every
// few milliseconds, as the terminal's loop does while it waits and draws.
// At the end the time runs on until nothing is held back.
struct Part {
  milliseconds pauseBefore;
  std::u32string bytes;
};

Keys DecodeInTime(const std::vector<Part>& parts) {
  constexpr milliseconds kTick{5};
  KeyDecoder decoder;
  Keys keys;
  Clock::time_point now = kStart;
  for (const Part& part : parts) {
    const Clock::time_point arrival = now + part.pauseBefore;
    while (now + kTick < arrival) {
      now += kTick;
      decoder.Tick(now, keys);
    }
    now = arrival;
    for (char32_t c : part.bytes) decoder.Feed(Char(c), now, keys);
  }
  for (int i = 0; i < 1000 && decoder.Pending(); ++i) {
    now += kTick;
    decoder.Tick(now, keys);
  }
  EXPECT_FALSE(decoder.Pending());
  return keys;
}

std::string Printable(const std::u32string& bytes) {
  std::string text;
  for (char32_t c : bytes) text += c == 0x1B ? std::string("ESC") : std::string(1, static_cast<char>(c));
  return text;
}

// The sysop's hot keys as xterm, tmux and screen send them, and the key
// word each must become.
struct HotKey {
  std::u32string bytes;
  std::uint16_t word;
};

std::vector<HotKey> HotKeySequences() {
  std::vector<HotKey> keys;
  auto ascii = [](const std::string& text) { return std::u32string(text.begin(), text.end()); };
  const std::u32string esc(1, 0x1B);
  // F1-F4 end in P-S; F5-F10 are "CSI n ~" with n = 15, 17-21.
  const int tilde[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21};
  // Modifier parameter and the scan code of F1 with it.
  const std::pair<int, std::uint8_t> modifiers[] = {{1, 59}, {2, 84}, {5, 94}, {3, 104}};
  for (int n = 1; n <= 10; ++n) {
    for (const auto& [modifier, firstScan] : modifiers) {
      const auto word = static_cast<std::uint16_t>((firstScan + n - 1) << 8);
      const std::string mod = modifier == 1 ? "" : ";" + std::to_string(modifier);
      if (n <= 4) {
        const char final = static_cast<char>('P' + n - 1);
        if (modifier == 1) keys.push_back({esc + ascii(std::string("O") + final), word});
        else keys.push_back({esc + ascii("[1" + mod + final), word});
      } else {
        keys.push_back({esc + ascii("[" + std::to_string(tilde[n - 1]) + mod + "~"), word});
      }
    }
  }
  // ESC O with the modifier alone: an older form of Shift-F1 and Ctrl-F4.
  keys.push_back({esc + ascii("O2P"), 0x5400});
  keys.push_back({esc + ascii("O5S"), 0x6100});
  const std::pair<const char*, std::uint16_t> cursor[] = {
      {"[5~", 0x4900}, {"[6~", 0x5100}, {"[1~", 0x4700}, {"[4~", 0x4F00}, {"[H", 0x4700},
      {"[F", 0x4F00},  {"OH", 0x4700},  {"OF", 0x4F00},  {"[A", 0x4800}, {"OA", 0x4800},
      {"[B", 0x5000},  {"OB", 0x5000},  {"[D", 0x4B00},  {"[C", 0x4D00}, {"OD", 0x4B00},
      {"[1;5C", 0x4D00}, {"[2~", 0x5200}, {"[3~", 0x5300},
  };
  for (const auto& [tail, word] : cursor) keys.push_back({esc + ascii(tail), word});
  for (const auto& [letter, word] : {std::pair{'x', 0x2D00}, std::pair{'q', 0x1000}, std::pair{'m', 0x3200}}) {
    keys.push_back({esc + ascii(std::string(1, letter)), static_cast<std::uint16_t>(word)});
  }
  return keys;
}

// Longer than ncurses waits for the rest of a sequence (25 ms), yet within
// the window ESC waits for what follows it.
constexpr milliseconds kPauseAfterEscape{30};
// A link that stalls: far longer than any ESC window.
constexpr milliseconds kPauseInSequence{300};

milliseconds PauseBefore(std::size_t offset) { return offset == 1 ? kPauseAfterEscape : kPauseInSequence; }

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
    decoder.Feed(TerminalInput{true, static_cast<std::uint32_t>(c.code)}, kStart, keys);
    EXPECT_EQ(keys, Keys{c.word}) << keyname(c.code);
  }
}

TEST(TerminalKeys, UnknownCursesKeysGiveNothing) {
  for (int code : {KEY_MOUSE, KEY_F(0), KEY_F(61), KEY_MAX + 7}) {
    KeyDecoder decoder;
    Keys keys;
    decoder.Feed(TerminalInput{true, static_cast<std::uint32_t>(code)}, kStart, keys);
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
  decoder.Feed(Char(0x1B), kStart, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed(TerminalInput{true, static_cast<std::uint32_t>(KEY_F(1))}, kStart + milliseconds(1), keys);
  EXPECT_EQ(keys, (Keys{0x011B, 0x3B00}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(TerminalKeys, HotKeysSplitAtEveryOffsetWithAPauseAreStillOneKey) {
  for (const HotKey& key : HotKeySequences()) {
    for (std::size_t offset = 1; offset < key.bytes.size(); ++offset) {
      const Keys keys = DecodeInTime({{milliseconds(0), key.bytes.substr(0, offset)},
                                      {PauseBefore(offset), key.bytes.substr(offset)}});
      EXPECT_EQ(keys, Keys{key.word}) << Printable(key.bytes.substr(0, offset)) << " | "
                                      << Printable(key.bytes.substr(offset));
    }
  }
}

TEST(TerminalKeys, HotKeysArrivingByteByByteWithPausesAreStillOneKey) {
  for (const HotKey& key : HotKeySequences()) {
    std::vector<Part> parts;
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
      parts.push_back({i == 0 ? milliseconds(0) : PauseBefore(i), key.bytes.substr(i, 1)});
    }
    EXPECT_EQ(DecodeInTime(parts), Keys{key.word}) << Printable(key.bytes);
  }
}

TEST(TerminalKeys, EscapeAloneStandsAloneOnceItsWindowRunsOut) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed(Char(0x1B), kStart, keys);
  EXPECT_EQ(decoder.Deadline(), kStart + KeyDecoder::kEscapeWindow);
  EXPECT_LE(KeyDecoder::kEscapeWindow, milliseconds(50));
  decoder.Tick(kStart + KeyDecoder::kEscapeWindow - milliseconds(1), keys);
  EXPECT_TRUE(keys.empty());
  decoder.Tick(kStart + KeyDecoder::kEscapeWindow, keys);
  EXPECT_EQ(keys, Keys{0x011B});
  EXPECT_FALSE(decoder.Pending());
}

TEST(TerminalKeys, WhatComesAfterTheWindowsIsTakenAsTyped) {
  struct Case { const char* name; std::vector<Part> parts; Keys keys; };
  const milliseconds lateForEscape = KeyDecoder::kEscapeWindow + milliseconds(10);
  const milliseconds lateForSequence = KeyDecoder::kSequenceWindow + milliseconds(10);
  const Case cases[] = {
      // ESC, then a letter after the window: ESC and the letter, not Alt.
      {"ESC | x", {{milliseconds(0), U"\x1b"}, {lateForEscape, U"x"}}, {0x011B, 0x2D78}},
      {"ESC | [A", {{milliseconds(0), U"\x1b"}, {lateForEscape, U"[A"}}, {0x011B, 0x1A5B, 0x1E41}},
      // ESC O and ESC [ that nothing follows were Alt-O and Alt-[ by hand.
      {"ESC O | P", {{milliseconds(0), U"\x1bO"}, {lateForSequence, U"P"}}, {0x1800, 0x1950}},
      {"ESC [ | A", {{milliseconds(0), U"\x1b["}, {lateForSequence, U"A"}}, {0x1A00, 0x1E41}},
      // A sequence cut off for good names no key; what follows is intact.
      {"ESC [21 | ;2~", {{milliseconds(0), U"\x1b[21"}, {lateForSequence, U";2~"}}, {0x273B, 0x0332, 0x297E}},
      // Two keys in one read are two keys.
      {"ESC OP ESC [21;2~", {{milliseconds(0), U"\x1bOP\x1b[21;2~"}}, {0x3B00, 0x5D00}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeInTime(c.parts), c.keys) << c.name;
}

}  // namespace
