// INT 10h and INT 15h as the video unit and the UART driver use them.

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "tests/support/manual_machine.h"

namespace {

// Adapter and mode are set independently, so a test can pair a colour EGA with mono mode 7. All
// other settings keep their defaults.
MachineConfig Config(VideoAdapter adapter, std::uint8_t mode) {
  MachineConfig config;
  config.adapter = adapter;
  config.videoMode = mode;
  return config;
}

// Returns all registers after the call, so a test can tell an answer from a value that was passed
// in and left alone. No machine is passed: each test creates its ManualMachine before the first
// call.
BiosRegisters Call10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  BiosRegisters regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  Int10h(regs);
  return regs;
}

TEST(Int10h, CursorShapeHidesAndShows) {
  ManualMachine pc;
  Call10(0x0100, 0, 0x2000);
  EXPECT_FALSE(pc.CursorVisible());
  BiosRegisters read = Call10(0x0300);
  EXPECT_EQ(read.cx, 0x2000);
  Call10(0x0100, 0, 0x0607);
  EXPECT_TRUE(pc.CursorVisible());
  read = Call10(0x0300);
  EXPECT_EQ(read.ch(), 6);
  EXPECT_EQ(read.cl(), 7);
}

TEST(Int10h, CursorPositionOnPageZero) {
  ManualMachine pc;
  Call10(0x0200, 0x0000, 0, 0x1827);  // row 24, column 39 (0-based)
  EXPECT_EQ(pc.CursorRow(), 25);
  EXPECT_EQ(pc.CursorColumn(), 40);
  BiosRegisters read = Call10(0x0300);
  EXPECT_EQ(read.dh(), 0x18);
  EXPECT_EQ(read.dl(), 0x27);
  // Another page has a cursor of its own that this screen does not show.
  Call10(0x0200, 0x0100, 0, 0x0000);
  // BH selects the page, so this call moved the cursor of page 1 only. Reading page 1 gives the 0
  // just stored, not 0x1827.
  EXPECT_EQ(pc.CursorRow(), 25);
  EXPECT_EQ(Call10(0x0300, 0x0100).dx, 0);
}

TEST(Int10h, VideoModeIsTheMachines) {
  for (std::uint8_t mode : {3, 7}) {
    ManualMachine pc(Config(VideoAdapter::Vga, mode));
    // BX goes in as 0xFFFF, so a BH of 0 shows that the call really wrote the active page.
    const BiosRegisters regs = Call10(0x0F00, 0xFFFF);
    EXPECT_EQ(regs.al(), mode);
    EXPECT_EQ(regs.ah(), 80);
    EXPECT_EQ(regs.bh(), 0);
  }
}

// The adapter classification a video unit makes from these answers: tests
// in the order VGA, MCGA, EGA; otherwise CGA or MDA by the mode.
int Classify() {
  const std::uint8_t mode = Call10(0x0F00).al();
  // A supported function answers with its own number in AL, here 0x1C and in the next query 0x12.
  // AL goes in as 0, so a call that is ignored cannot look like a yes.
  if (Call10(0x1C00, 0, 0xFFFF).al() == 0x1C) return 4;
  if (Call10(0x1200, 0x0032).al() == 0x12) return 3;
  // BH and CX go in with all bits set; a CX that is still 0xFFFF means nobody answered.
  const BiosRegisters ega = Call10(0x1200, 0xFF10, 0xFFFF);
  // BH is 0 for a colour EGA and 1 for a mono one, and it must agree with the mode. A colour EGA
  // in mode 7 is not the active adapter, so the result falls through to 0.
  if (ega.cx != 0xFFFF && ((ega.bh() == 0 && mode != 7) || (ega.bh() == 1 && mode == 7))) return 2;
  return mode == 7 ? 0 : 1;
}

TEST(Int10h, AdapterQueriesAnswerPerAdapter) {
  struct Case {
    VideoAdapter adapter;
    std::uint8_t mode;
    bool stateSize, addressing, egaInfo;
    // 0xFF is the value passed in, expected back where there is no EGA information.
    std::uint8_t egaBh;
    int adapterClass;
  };
  const Case cases[] = {
      {VideoAdapter::Vga, 3, true, true, true, 0, 4},
      {VideoAdapter::Vga, 7, true, true, true, 1, 4},
      {VideoAdapter::Mcga, 3, false, true, false, 0xFF, 3},
      {VideoAdapter::EgaColour, 3, false, false, true, 0, 2},
      {VideoAdapter::EgaMono, 7, false, false, true, 1, 2},
      {VideoAdapter::EgaColour, 7, false, false, true, 0, 0},  // another, mono adapter is active
      {VideoAdapter::EgaMono, 3, false, false, true, 1, 1},
      {VideoAdapter::Cga, 3, false, false, false, 0xFF, 1},
      {VideoAdapter::Mda, 7, false, false, false, 0xFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "adapter " << int(c.adapter) << " mode " << int(c.mode));
    ManualMachine pc(Config(c.adapter, c.mode));
    EXPECT_EQ(Call10(0x1C00, 0, 0xFFFF).al() == 0x1C, c.stateSize);
    EXPECT_EQ(Call10(0x1200, 0x0032).al() == 0x12, c.addressing);
    const BiosRegisters ega = Call10(0x1200, 0xFF10, 0xFFFF);
    EXPECT_EQ(ega.cx != 0xFFFF, c.egaInfo);
    EXPECT_EQ(ega.bh(), c.egaBh);
    EXPECT_EQ(Classify(), c.adapterClass);
  }
}

TEST(Int10h, DisplayCombinationOnlyOnVgaAndMcga) {
  struct Case {
    VideoAdapter adapter;
    std::uint8_t mode;
    // Only the low byte of `ax` is compared: 0x1A if the function exists, 0 as passed in if not.
    // An unsupported call also leaves BX at 0xFFFF.
    std::uint16_t ax, bx;
  };
  const Case cases[] = {
      {VideoAdapter::Vga, 3, 0x001A, 0x0008},  {VideoAdapter::Vga, 7, 0x001A, 0x0007},
      {VideoAdapter::Mcga, 3, 0x001A, 0x000C}, {VideoAdapter::EgaColour, 3, 0x1A00, 0xFFFF},
      {VideoAdapter::Cga, 3, 0x1A00, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "adapter " << int(c.adapter));
    ManualMachine pc(Config(c.adapter, c.mode));
    const BiosRegisters regs = Call10(0x1A00, 0xFFFF);
    EXPECT_EQ(regs.al(), static_cast<std::uint8_t>(c.ax));
    EXPECT_EQ(regs.bx, c.bx);
  }
}

TEST(Int10h, UnknownFunctionsLeaveTheRegisters) {
  ManualMachine pc;
  // Four different values, so a swapped register would show as well as a changed one.
  const BiosRegisters regs = Call10(0x4F00, 0x1234, 0x5678, 0x9ABC);
  EXPECT_EQ(regs.ax, 0x4F00);
  EXPECT_EQ(regs.bx, 0x1234);
  EXPECT_EQ(regs.cx, 0x5678);
  EXPECT_EQ(regs.dx, 0x9ABC);
}

// How the UART driver decides a machine is a PS/2.
bool LooksLikePs2() {
  if (RomModelByte() > 0xFC) return false;
  BiosRegisters regs;
  regs.SetAh(0xC0);
  Int15h(regs);
  // ES:BX should point to the configuration table; a null pointer or the carry flag means there is
  // none.
  if ((regs.es == 0 && regs.bx == 0) || regs.carry) return false;
  std::uint8_t model = 0, submodel = 0;
  // The table starts with a 16-bit length, so model and submodel are at offsets 2 and 3. The cast
  // keeps the offset within 16 bits.
  if (!MemRead8(regs.es, static_cast<std::uint16_t>(regs.bx + 2), model) ||
      !MemRead8(regs.es, static_cast<std::uint16_t>(regs.bx + 3), submodel)) {
    return false;
  }
  if (submodel & 0x80) return false;
  // Model 0xFC alone does not decide it: the submodel must then be above 3, while any lower model
  // passes.
  return model < 0xFC || (model == 0xFC && submodel > 3);
}

TEST(Int15h, PlainAtUnlessPs2) {
  {
    // Each block has a machine of its own, and the first is gone before the PS/2 one is built.
    ManualMachine pc;
    BiosRegisters regs;
    regs.SetAh(0xC0);
    Int15h(regs);
    EXPECT_TRUE(regs.carry);
    // 0x86 with the carry flag set is the BIOS answer for a function it does not have.
    EXPECT_EQ(regs.ah(), 0x86);
    EXPECT_EQ(regs.es, 0);
    EXPECT_EQ(regs.bx, 0);
    EXPECT_FALSE(LooksLikePs2());
  }
  {
    MachineConfig config;
    config.ps2 = true;
    ManualMachine pc(config);
    BiosRegisters regs;
    regs.SetAh(0xC0);
    Int15h(regs);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(regs.ah(), 0);
    std::uint16_t length = 0;
    ASSERT_TRUE(MemRead16(regs.es, regs.bx, length));
    EXPECT_EQ(length, 8);
    EXPECT_TRUE(LooksLikePs2());
  }
}

TEST(Int15h, OtherFunctionsAreUnknown) {
  MachineConfig config;
  // Even on a machine that answers function 0xC0, another function number has to be refused.
  config.ps2 = true;
  ManualMachine pc(config);
  BiosRegisters regs;
  regs.SetAh(0x88);
  Int15h(regs);
  EXPECT_TRUE(regs.carry);
  EXPECT_EQ(regs.ah(), 0x86);
}

}  // namespace
