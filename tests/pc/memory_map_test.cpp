// Real-mode memory as the system reaches it: text video memory by mode and
// size, the BIOS data area, the ROM bytes, and refusal everywhere else.

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "tests/support/manual_machine.h"

namespace {

// Drives MemRead and MemWrite at real-mode addresses and compares the results with the machine's
// screen, clock and configuration. Config picks the video mode and row count, which decide the
// text segment that exists and how many bytes it has. Writes to video memory are checked through
// CharAt and AttrAt, which count columns and rows from 1, while offsets count cells from 0. A
// refused access returns false, and a refused read also sets its output to 0, which is why outputs
// are often seeded with another value first.
MachineConfig Config(std::uint8_t mode, std::uint8_t rows = 25) {
  MachineConfig config;
  config.videoMode = mode;
  config.rows = rows;
  return config;
}

TEST(TextMemory, SegmentFollowsTheVideoMode) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t segment;
    bool exists;
  };
  const Case cases[] = {
      {3, 0xB800, true}, {3, 0xB000, false}, {2, 0xB800, true},
      {7, 0xB000, true}, {7, 0xB800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " segment " << std::hex << c.segment);
    ManualMachine pc(Config(c.mode));
    // Column 5, row 3.
    const std::uint16_t offset = 2 * 160 + 4 * 2;
    // The word is stored low byte first: 41h, 'A', lands on the even offset as the character and
    // 4Eh on the odd one as the attribute.
    EXPECT_EQ(MemWrite16(c.segment, offset, 0x4E41), c.exists);
    EXPECT_EQ(pc.CharAt(5, 3), c.exists ? 'A' : ' ');
    EXPECT_EQ(pc.AttrAt(5, 3), c.exists ? 0x4E : 0x07);
    std::uint16_t word = 0x1234;
    EXPECT_EQ(MemRead16(c.segment, offset, word), c.exists);
    EXPECT_EQ(word, c.exists ? 0x4E41 : 0);
    // 25 rows of 80 cells at 2 bytes each make 4000; a segment the mode lacks has size 0.
    EXPECT_EQ(VideoMemorySize(c.segment), c.exists ? 4000u : 0u);
  }
}

TEST(TextMemory, ByteAccessReachesCharacterAndAttribute) {
  ManualMachine pc;
  ASSERT_TRUE(MemWrite8(0xB800, 160, 'Z'));   // row 2, column 1: character
  ASSERT_TRUE(MemWrite8(0xB800, 163, 0x1F));  // row 2, column 2: attribute
  EXPECT_EQ(pc.CharAt(1, 2), 'Z');
  EXPECT_EQ(pc.AttrAt(1, 2), 0x07);
  EXPECT_EQ(pc.CharAt(2, 2), ' ');
  EXPECT_EQ(pc.AttrAt(2, 2), 0x1F);
  std::uint8_t value = 0;
  ASSERT_TRUE(MemRead8(0xB800, 161, value));
  EXPECT_EQ(value, 0x07);
  // Any segment:offset form of the same address is the same byte.
  ASSERT_TRUE(MemRead8(0xB80A, 0, value));
  // B80Ah * 16 is B80A0h, or B8000h + 160, the cell where 'Z' was written.
  EXPECT_EQ(value, 'Z');
  // A word across two cells is two bytes.
  ASSERT_TRUE(MemWrite16(0xB800, 161, 0x3170));
  // The low byte 70h goes to offset 161, the attribute of column 1, and the high byte 31h to
  // offset 162, the character of column 2.
  EXPECT_EQ(pc.AttrAt(1, 2), 0x70);
  EXPECT_EQ(pc.CharAt(2, 2), '1');
}

TEST(TextMemory, SizeAndLimitFollowTheRows) {
  for (std::uint8_t rows : {25, 43, 50}) {
    SCOPED_TRACE(rows);
    ManualMachine pc(Config(3, rows));
    // 160 bytes a row: 50 rows give 8000, so the last cell starts at 7998.
    const std::uint32_t size = rows * 160u;
    EXPECT_EQ(VideoMemorySize(0xB800), size);
    // The last cell exists; the byte after it does not.
    EXPECT_TRUE(MemWrite16(0xB800, static_cast<std::uint16_t>(size - 2), 0x0758));
    EXPECT_EQ(pc.CharAt(80, rows), 'X');
    EXPECT_FALSE(MemWrite8(0xB800, static_cast<std::uint16_t>(size), 'Y'));
    // Only the first byte of this word is inside. The whole write is refused: had the low byte 59h
    // gone through, the last attribute would no longer be 07h.
    EXPECT_FALSE(MemWrite16(0xB800, static_cast<std::uint16_t>(size - 1), 0x0759));
    EXPECT_EQ(pc.AttrAt(80, rows), 0x07);
    std::uint8_t value = 0x55;
    EXPECT_FALSE(MemRead8(0xB800, static_cast<std::uint16_t>(size), value));
    EXPECT_EQ(value, 0);
  }
}

TEST(Memory, AnythingElseIsRefused) {
  ManualMachine pc;
  struct Case {
    std::uint16_t segment, offset;
  };
  const Case cases[] = {{0x0000, 0x0000}, {0x1000, 0x0000}, {0xA000, 0x0000}, {0xC000, 0x0000}, {0xF000, 0x0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset);
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(MemRead8(c.segment, c.offset, byte));
    EXPECT_EQ(byte, 0);
    EXPECT_FALSE(MemWrite8(c.segment, c.offset, 1));
    std::uint16_t word = 0x5555;
    EXPECT_FALSE(MemRead16(c.segment, c.offset, word));
    EXPECT_FALSE(MemWrite16(c.segment, c.offset, 1));
  }
  // The BIOS keeps its data area: it reads, but a write is refused.
  EXPECT_FALSE(MemWrite8(0x0040, 0x49, 7));
  std::uint8_t mode = 0;
  ASSERT_TRUE(MemRead8(0x0040, 0x49, mode));
  EXPECT_EQ(mode, 3);
}

TEST(BiosDataArea, DescribesTheScreen) {
  struct Case {
    std::uint8_t mode, rows;
  };
  for (const Case& c : {Case{3, 25}, Case{3, 43}, Case{7, 25}, Case{3, 50}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " rows " << int(c.rows));
    ManualMachine pc(Config(c.mode, c.rows));
    std::uint8_t byte = 0;
    std::uint16_t word = 0;
    ASSERT_TRUE(MemRead8(0x0040, 0x49, byte));
    EXPECT_EQ(byte, c.mode);
    ASSERT_TRUE(MemRead16(0x0040, 0x4A, word));
    EXPECT_EQ(word, 80);
    ASSERT_TRUE(MemRead8(0x0040, 0x84, byte));
    // The BIOS stores the number of the last row counted from 0, so 25 rows read as 24.
    EXPECT_EQ(byte, c.rows - 1);
    ASSERT_TRUE(MemRead16(0x0040, 0x63, word));
    EXPECT_EQ(word, c.mode == 7 ? 0x3B4 : 0x3D4);
  }
}

TEST(BiosDataArea, CursorPositionAndShapeFollowTheBios) {
  ManualMachine pc;
  // ConsoleGoTo takes column, then row, both from 1; the BIOS data area counts both from 0.
  ConsoleGoTo(12, 7);
  std::uint16_t word = 0;
  ASSERT_TRUE(MemRead16(0x0040, 0x50, word));
  EXPECT_EQ(word, (6 << 8) | 11);  // row in the high byte, column in the low
  BiosRegisters regs;
  // Function 01h sets the cursor shape from CH and CL, and the data area keeps CH in the high
  // byte, hence 2000h.
  regs.SetAh(0x01);
  regs.SetCh(0x20);
  regs.SetCl(0x00);
  Int10h(regs);
  ASSERT_TRUE(MemRead16(0x0040, 0x60, word));
  EXPECT_EQ(word, 0x2000);
}

TEST(BiosDataArea, TickCountIsTheClocksCount) {
  ManualMachine pc;
  pc.SetTime(13, 0, 0);
  const std::uint32_t ticks = BiosTickCount();
  EXPECT_EQ(ticks, 852'063u);  // 46800 s * 1193180 / 65536
  std::uint16_t low = 0, high = 0;
  // The count spans two words, low word first: 852063 is 13 * 65536 + 95. The clock does not move
  // between the two reads, so the halves belong together.
  ASSERT_TRUE(MemRead16(0x0040, 0x6C, low));
  ASSERT_TRUE(MemRead16(0x0040, 0x6E, high));
  EXPECT_EQ((std::uint32_t{high} << 16) | low, ticks);
}

TEST(Rom, ModelByteIsReadableWhereTheBiosKeepsIt) {
  // The ps2 setting must not change the model byte: both passes expect FCh.
  for (bool ps2 : {false, true}) {
    SCOPED_TRACE(ps2);
    MachineConfig config;
    config.ps2 = ps2;
    ManualMachine pc(config);
    std::uint8_t model = 0;
    ASSERT_TRUE(MemRead8(0xF000, 0xFFFE, model));
    EXPECT_EQ(model, 0xFC);
    EXPECT_EQ(RomModelByte(), 0xFC);
    EXPECT_FALSE(MemWrite8(0xF000, 0xFFFE, 0));
  }
}

}  // namespace
