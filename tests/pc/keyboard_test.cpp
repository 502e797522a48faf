// The keyboard face: key words from the BIOS buffer as the system reads them.

#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/support/manual_machine.h"

namespace {

// Feeds key words and typed characters into a manual machine and drains them through KeyPressed
// and ReadKey, checking the bytes that come out and their order. A key with a character takes one
// read; an extended key takes two, 0 and then its scan code, and KeyPressed stays true between
// them. Tests that expect an exact sequence end by draining the queue, so a surplus or missing
// byte shows up.
TEST(Keyboard, KeyWordsAsReadKeyHandsThemOut) {
  struct Case {
    const char* name;
    std::uint16_t word;
    std::vector<std::uint8_t> reads;
  };
  // The high byte is the scan code, the low byte the character. A low byte of E0h is ambiguous:
  // 48E0h has a scan code and reads as 0, 48h, while 00E0h has none and reads as the character
  // E0h.
  const Case cases[] = {
      {"letter", 0x1E61, {'a'}},
      {"Enter", 0x1C0D, {13}},
      {"F1", 0x3B00, {0, 59}},
      {"Alt-X", 0x2D00, {0, 0x2D}},
      {"grey Up arrow", 0x48E0, {0, 0x48}},
      {"Alt+224 types alpha", 0x00E0, {0xE0}},
      {"Alt+numpad character", 0x0082, {0x82}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualMachine pc;
    pc.machine().Keyboard().Push(c.word);
    for (std::uint8_t expected : c.reads) {
      EXPECT_TRUE(KeyPressed());
      EXPECT_EQ(ReadKey(), expected);
    }
    EXPECT_FALSE(KeyPressed());
  }
}

TEST(Keyboard, TypedCharactersCarryTheirScanCodes) {
  struct Case {
    std::uint8_t c;
    std::uint16_t word;
  };
  const Case cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'!', 0x0221}, {' ', 0x3920},
                        {13, 0x1C0D},  {27, 0x011B},  {8, 0x0E08},   {3, 0x2E03},   {0xE1, 0x00E1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.c));
    ManualMachine pc;
    pc.TypeChar(c.c);
    // Peek leaves the key in place, so it has to come before ReadKey takes it.
    EXPECT_EQ(pc.machine().Keyboard().Peek(), c.word);
    EXPECT_EQ(ReadKey(), c.c);
  }
}

TEST(Keyboard, KeysComeInOrder) {
  ManualMachine pc;
  pc.TypeText("hi");
  pc.TypeExtended(0x44);  // F10
  pc.TypeChar('!');
  std::vector<std::uint8_t> got;
  while (KeyPressed()) got.push_back(ReadKey());
  EXPECT_EQ(got, (std::vector<std::uint8_t>{'h', 'i', 0, 0x44, '!'}));
}

TEST(Keyboard, KeysBeyondTheBiosBufferWaitAndArriveInOrder) {
  ManualMachine pc;
  std::string typed;
  for (int i = 0; i < 200; ++i) typed += static_cast<char>('a' + i % 26);
  pc.TypeText(typed);
  EXPECT_EQ(pc.Bells(), 0u);
  std::string got;
  while (KeyPressed()) got += static_cast<char>(ReadKey());
  EXPECT_EQ(got, typed);
}

TEST(Keyboard, AFullTypeAheadDropsTheKeyAndBeeps) {
  ManualMachine pc;
  const int room = 16 + 4096;
  // 4112 keys fit; the 4113th, the only 'z', is the one refused.
  for (int i = 0; i < room + 1; ++i) pc.TypeChar(i == room ? 'z' : 'a');
  EXPECT_EQ(pc.Bells(), 1u);
  int count = 0;
  bool sawZ = false;
  while (KeyPressed()) {
    sawZ = sawZ || ReadKey() == 'z';
    ++count;
  }
  EXPECT_EQ(count, room);
  EXPECT_FALSE(sawZ);
}

TEST(Keyboard, ReadKeyWithNothingTypedInManualModeGivesZero) {
  ManualMachine pc;
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  // No scan code follows that 0.
  EXPECT_FALSE(KeyPressed());
}

TEST(Keyboard, AScanCodeLeftWaitingDoesNotReachTheNextMachine) {
  {
    ManualMachine pc;
    pc.TypeExtended(0x3B);
    // Only the first half is read, so 3Bh is still pending when this machine is destroyed.
    EXPECT_EQ(ReadKey(), 0);
  }
  ManualMachine pc;
  EXPECT_FALSE(KeyPressed());
}

}  // namespace
