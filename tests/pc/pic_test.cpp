// The 8259 pair and interrupt delivery on a manual machine: masks, EOI,
// priority, cascade, edge triggering, and handlers run with interrupts off.

#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu.h"
#include "platform/io.h"
#include "platform/pc/pic8259.h"
#include "tests/support/manual_machine.h"

namespace {

// Raises interrupt lines on the 8259 pair of a manual machine and checks which handlers run, when
// and in what order. A test opens a line's mask through the ports, raises the line and calls Step;
// the handler then records its vector and the interrupt flag in the shared deliveries list. While
// sendEoi is true the handler also ends the interrupt; with it false the level stays in service
// until the test writes the EOI itself. SetUp resets both globals, since they outlive each test's
// machine.
struct Delivery {
  std::uint8_t vector;
  bool interruptsEnabled;
};
std::vector<Delivery> deliveries;
bool sendEoi = true;

// A handler takes no arguments, so the vector is a template parameter: each instance is a separate
// function that knows its own number.
template <std::uint8_t Vector>
void Handler() {
  deliveries.push_back({Vector, InterruptsEnabled()});
  if (!sendEoi) return;
  // Vectors from 70h up come from the slave, which is in service on both chips, so both need an
  // EOI.
  if (Vector >= 0x70) IoOut(0xA0, 0x20);
  IoOut(0x20, 0x20);
}

void Unmask(int line) {
  if (line < 8) {
    IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << line)));
  } else {
    IoOut(0xA1, static_cast<std::uint8_t>(IoIn(0xA1) & ~(1 << (line - 8))));
  }
}

// 0Bh makes the command port read back the in-service register. 0Ah then selects the request
// register again, which other reads of the port rely on.
std::uint8_t ReadIsr(std::uint16_t commandPort) {
  IoOut(commandPort, 0x0B);
  const std::uint8_t isr = IoIn(commandPort);
  IoOut(commandPort, 0x0A);
  return isr;
}

std::vector<std::uint8_t> Vectors() {
  std::vector<std::uint8_t> v;
  for (const Delivery& d : deliveries) v.push_back(d.vector);
  return v;
}

class PicTest : public testing::Test {
 protected:
  void SetUp() override {
    deliveries.clear();
    sendEoi = true;
    SetInterruptVector(0x0B, Handler<0x0B>);  // IRQ 3
    SetInterruptVector(0x0C, Handler<0x0C>);  // IRQ 4
    SetInterruptVector(0x0D, Handler<0x0D>);  // IRQ 5
    SetInterruptVector(0x72, Handler<0x72>);  // IRQ 10
  }
  Pic8259Pair& pic() { return pc.machine().Pic(); }
  ManualMachine pc;
};

TEST_F(PicTest, StartsAsTheBiosLeavesIt) {
  EXPECT_EQ(IoIn(0x21), 0xF8);
  EXPECT_EQ(IoIn(0xA1), 0xFD);  // IRQ 9 open: it stands in for IRQ 2
}

TEST_F(PicTest, Irq2ReachesVector0AThroughTheBiosHandlerOfIrq9) {
  SetInterruptVector(0x0A, Handler<0x0A>);
  pic().Raise(2);
  pc.Step();
  EXPECT_EQ(Vectors(), std::vector<std::uint8_t>{0x0A});
  EXPECT_EQ(ReadIsr(0xA0), 0);
  EXPECT_EQ(ReadIsr(0x20), 0);
  // Ended at both controllers, the next edge is served as well.
  pic().Lower(2);
  pic().Raise(2);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0A, 0x0A}));

  // With no handler at 0Ah the BIOS ends the interrupt itself.
  SetInterruptVector(0x0A, nullptr);
  pic().Lower(2);
  pic().Raise(2);
  pc.Step();
  EXPECT_EQ(ReadIsr(0xA0), 0);
  EXPECT_EQ(ReadIsr(0x20), 0);
}

TEST_F(PicTest, HandlerRunsAtStepWithInterruptsDisabled) {
  Unmask(4);
  pic().Raise(4);
  EXPECT_TRUE(deliveries.empty());
  pc.Step();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].vector, 0x0C);
  EXPECT_FALSE(deliveries[0].interruptsEnabled);
  EXPECT_TRUE(InterruptsEnabled());  // restored after the handler
  EXPECT_EQ(ReadIsr(0x20), 0);
}

TEST_F(PicTest, MaskedRequestWaitsForTheMaskToOpen) {
  pic().Raise(4);
  pc.Step();
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(IoIn(0x20) & 0x10, 0x10);  // IRR shows it
  Unmask(4);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C}));
}

TEST_F(PicTest, EdgeTriggered) {
  Unmask(4);
  pic().Raise(4);
  pc.Step(3);
  // The line stays high: no second interrupt, however long.
  pic().Raise(4);
  pc.Step(3);
  EXPECT_EQ(deliveries.size(), 1u);
  // A new request needs a new rising edge, so the line has to drop first.
  pic().Lower(4);
  pic().Raise(4);
  pc.Step();
  EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(PicTest, RequestWithdrawnBeforeDeliveryIsLost) {
  Unmask(4);
  pic().Raise(4);
  pic().Lower(4);
  pc.Step();
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(PicTest, InServiceBlocksEqualAndLowerPriorityUntilEoi) {
  sendEoi = false;
  Unmask(3);
  Unmask(4);
  Unmask(5);
  pic().Raise(4);
  pc.Step();
  // Dropping and raising the line latches a second IRQ 4 request while the first is still in
  // service.
  pic().Lower(4);
  pic().Raise(4);
  pic().Raise(5);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C}));
  // IRQ 3 outranks the one in service.
  pic().Raise(3);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C, 0x0B}));
  EXPECT_EQ(ReadIsr(0x20), 0x18);
  // A non-specific EOI ends the highest-priority one (IRQ 3) first.
  IoOut(0x20, 0x20);
  EXPECT_EQ(ReadIsr(0x20), 0x10);
  pc.Step();
  // IRQ 4 is still in service after IRQ 3 ends, so its second request and IRQ 5 both keep waiting.
  EXPECT_EQ(deliveries.size(), 2u);
  IoOut(0x20, 0x20);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C, 0x0B, 0x0C}));
  IoOut(0x20, 0x20);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C, 0x0B, 0x0C, 0x0D}));
}

TEST_F(PicTest, SpecificEoiEndsTheNamedLevel) {
  sendEoi = false;
  Unmask(3);
  Unmask(4);
  pic().Raise(4);
  pc.Step();
  pic().Raise(3);
  pc.Step();
  ASSERT_EQ(ReadIsr(0x20), 0x18);
  // 60h plus the level. IRQ 3 has the higher priority, yet bit 4 is the one cleared: 18h becomes
  // 08h.
  IoOut(0x20, 0x64);  // specific EOI, level 4
  EXPECT_EQ(ReadIsr(0x20), 0x08);
}

TEST_F(PicTest, SlaveRequestsComeThroughTheCascade) {
  sendEoi = false;
  Unmask(10);
  pic().Raise(10);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x72}));
  EXPECT_EQ(ReadIsr(0x20), 0x04);
  EXPECT_EQ(ReadIsr(0xA0), 0x04);
  IoOut(0xA0, 0x20);
  IoOut(0x20, 0x20);
  EXPECT_EQ(ReadIsr(0x20), 0);
  EXPECT_EQ(ReadIsr(0xA0), 0);
}

TEST_F(PicTest, MaskingTheCascadeHoldsTheSlave) {
  Unmask(10);
  IoOut(0x21, IoIn(0x21) | 0x04);
  pic().Raise(10);
  pc.Step();
  EXPECT_TRUE(deliveries.empty());
  // The slave has kept the request, so opening the cascade delivers it without another Raise.
  IoOut(0x21, IoIn(0x21) & ~0x04);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x72}));
}

TEST_F(PicTest, NothingIsDeliveredWhileInterruptsAreDisabled) {
  Unmask(4);
  {
    InterruptGuard guard;
    EXPECT_FALSE(InterruptsEnabled());
    {
      InterruptGuard nested;
      pic().Raise(4);
    }
    // The inner guard restored "disabled", not "enabled".
    EXPECT_FALSE(InterruptsEnabled());
    pc.Step();
    EXPECT_TRUE(deliveries.empty());
  }
  // The end of the outer guard took it, as STI does, with no Step.
  EXPECT_TRUE(InterruptsEnabled());
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C}));
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C}));
}

TEST_F(PicTest, LineWithoutAHandlerIsAcknowledgedAndEnded) {
  Unmask(7);
  pic().Raise(7);
  pc.Step();
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(ReadIsr(0x20), 0);
  // Not stuck in service: a handler installed later gets the next one.
  Unmask(4);
  pic().Raise(4);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0C}));
}

TEST_F(PicTest, VectorsReadBackAndRestore) {
  EXPECT_EQ(GetInterruptVector(0x0C), &Handler<0x0C>);
  const InterruptHandler saved = GetInterruptVector(0x0C);
  SetInterruptVector(0x0C, Handler<0x0D>);
  Unmask(4);
  pic().Raise(4);
  pc.Step();
  SetInterruptVector(0x0C, saved);
  // The line is still high from the first delivery; without this the next Raise would make no
  // edge.
  pic().Lower(4);
  pic().Raise(4);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x0D, 0x0C}));
}

TEST_F(PicTest, ReinitialisationMovesTheVectorBase) {
  SetInterruptVector(0x51, Handler<0x51>);
  // The order matters: ICW1 goes to the command port and starts the sequence, and the next three
  // writes to the data port are taken as ICW2 to ICW4 instead of as masks.
  IoOut(0x20, 0x11);  // ICW1: edge, cascade, ICW4 follows
  IoOut(0x21, 0x50);  // ICW2: vector base
  IoOut(0x21, 0x04);  // ICW3: slave on IR2
  IoOut(0x21, 0x01);  // ICW4: 8086 mode
  EXPECT_EQ(IoIn(0x21), 0x00);  // initialisation clears the mask
  pic().Raise(1);
  pc.Step();
  EXPECT_EQ(Vectors(), (std::vector<std::uint8_t>{0x51}));
}

}  // namespace
