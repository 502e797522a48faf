// What the UART signals: IIR's priority order with several causes pending,
// how each cause is cleared, the THR-empty interrupt on enable and on empty,
// LSR and MSR clear-on-read, OUT2 gating the IRQ line, and a driver's
// interrupt routine moving a whole buffer in one entry.

#include <string>
#include <vector>

#include "tests/pc/uart_fixture.h"

namespace uart_test {
namespace {

TEST(UartInterrupts, IirReportsCausesInPriorityOrderAndEachClearsAsItShould) {
  UartRig rig;
  rig.Out(reg::ModemControl, mcr::Loopback);
  rig.Out(reg::Data, 'a');
  rig.Out(reg::Data, 'b');  // into a full RBR: overrun
  rig.Out(reg::ModemControl, mcr::Loopback | mcr::Rts);  // CTS changes
  rig.Out(reg::IntEnable, ier::Implemented);              // THR is empty: THRE pending too

  struct Step {
    std::uint8_t iir;
    std::uint8_t serveOffset;  // the register a driver reads to serve it
  };
  const Step steps[] = {
      {iir::LineStatus, reg::LineStatus},
      {iir::RxData, reg::Data},
      {iir::ThrEmpty, reg::IntId},
      {iir::ModemStatus, reg::ModemStatus},
      {iir::NonePending, reg::Scratch},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.iir));
    EXPECT_EQ(rig.In(reg::IntId), s.iir);
    if (s.iir != iir::ThrEmpty) {
      // Reading IIR clears nothing but a THR-empty cause.
      EXPECT_EQ(rig.In(reg::IntId), s.iir);
    }
    if (s.serveOffset != reg::IntId) rig.In(s.serveOffset);
  }
}

TEST(UartInterrupts, EachEnableBitAloneShowsOnlyItsCause) {
  struct Case {
    std::uint8_t ier;
    std::uint8_t iir;
  };
  const Case cases[] = {
      {0, iir::NonePending},
      {ier::RxData, iir::RxData},
      {ier::ThrEmpty, iir::ThrEmpty},
      {ier::LineStatus, iir::LineStatus},
      {ier::ModemStatus, iir::ModemStatus},
      {ier::ThrEmpty | ier::ModemStatus, iir::ThrEmpty},
      {ier::RxData | ier::ModemStatus, iir::RxData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ier));
    UartRig rig;
    rig.Out(reg::ModemControl, mcr::Loopback | mcr::Dtr);
    rig.Out(reg::Data, 'a');
    rig.Out(reg::Data, 'b');
    rig.Out(reg::IntEnable, c.ier);
    EXPECT_EQ(rig.In(reg::IntId), c.iir);
  }
}

TEST(UartInterrupts, ThrEmptyOnEnableAndOnEmptyAndHowItClears) {
  // Paced at 115200 8N1, so that THR holds a byte for a while.
  UartRig rig(Config(UartChip::Ns16550A, true));
  rig.SetDivisor(1);
  EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);
  rig.Out(reg::IntEnable, ier::ThrEmpty);
  EXPECT_EQ(rig.In(reg::IntId), iir::ThrEmpty);     // on enable, THR empty
  EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);  // the read cleared it
  EXPECT_TRUE(rig.In(reg::LineStatus) & lsr::ThrEmpty);

  rig.Out(reg::IntEnable, ier::ThrEmpty);  // already enabled: no new interrupt
  EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);
  rig.Out(reg::IntEnable, 0);  // a driver's re-arm after its EOI
  rig.Out(reg::IntEnable, ier::ThrEmpty);
  EXPECT_EQ(rig.In(reg::IntId), iir::ThrEmpty);

  rig.Out(reg::Data, 'a');  // straight into the shift register: THR empties
  EXPECT_EQ(rig.In(reg::IntId), iir::ThrEmpty);
  rig.Out(reg::Data, 'b');  // waits in THR: the write cleared the interrupt
  EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);
  EXPECT_FALSE(rig.In(reg::LineStatus) & lsr::ThrEmpty);
  rig.Out(reg::IntEnable, 0);
  rig.Out(reg::IntEnable, ier::ThrEmpty);  // enabling with THR full raises nothing
  EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);

  rig.Advance(87);  // 'a' has left; 'b' moves on and THR is empty again
  EXPECT_EQ(rig.In(reg::IntId), iir::ThrEmpty);
}

TEST(UartInterrupts, ThrEmptyUnderAHigherCauseSurvivesTheIirRead) {
  UartRig rig;
  rig.Out(reg::ModemControl, mcr::Loopback);
  rig.Out(reg::Data, 'a');
  rig.Out(reg::IntEnable, ier::RxData | ier::ThrEmpty);
  EXPECT_EQ(rig.In(reg::IntId), iir::RxData);
  rig.In(reg::Data);
  EXPECT_EQ(rig.In(reg::IntId), iir::ThrEmpty);
}

TEST(UartInterrupts, LineStatusErrorsClearWhenLsrIsRead) {
  struct Case {
    const char* name;
    void (*make)(UartRig&);
    std::uint8_t error;
  };
  const Case cases[] = {
      {"overrun",
       [](UartRig& rig) {
         rig.Out(reg::Data, 'a');
         rig.Out(reg::Data, 'b');
       },
       lsr::Overrun},
      {"break",
       [](UartRig& rig) {
         rig.Out(reg::LineControl, lcr::EightBits | lcr::Break);
         rig.Out(reg::LineControl, lcr::EightBits);
       },
       lsr::Break},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UartRig rig;
    rig.Out(reg::ModemControl, mcr::Loopback);
    rig.Out(reg::IntEnable, ier::LineStatus);
    c.make(rig);
    EXPECT_EQ(rig.In(reg::IntId), iir::LineStatus);
    EXPECT_EQ(rig.In(reg::LineStatus), c.error | lsr::DataReady | lsr::ThrEmpty | lsr::TxEmpty);
    EXPECT_EQ(rig.In(reg::LineStatus), lsr::DataReady | lsr::ThrEmpty | lsr::TxEmpty);
    EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);
  }
}

TEST(UartInterrupts, ModemChangeBitsClearWhenMsrIsReadAndRingCountsOnlyItsEnd) {
  struct Step {
    ModemInputs inputs;
    std::uint8_t msr;  // as first read after the change
  };
  const Step steps[] = {
      {{true, true, true, false}, msr::Dcd | msr::Dsr | msr::Cts},
      {{true, true, false, false}, msr::Dcd | msr::Dsr | msr::DeltaCts},
      {{true, false, true, false}, msr::Dcd | msr::Cts | msr::DeltaCts | msr::DeltaDsr},
      {{true, false, true, true}, msr::Dcd | msr::Cts | msr::Ri},  // RI rising: no change bit
      {{true, false, true, false}, msr::Dcd | msr::Cts | msr::TrailingRi},
      {{false, false, true, false}, msr::Cts | msr::DeltaDcd},
  };
  UartRig rig;
  rig.Out(reg::IntEnable, ier::ModemStatus);
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.msr));
    rig.line.SetInputs(s.inputs);
    rig.Step();
    EXPECT_EQ(rig.In(reg::IntId), (s.msr & msr::Deltas) ? iir::ModemStatus : iir::NonePending);
    EXPECT_EQ(rig.In(reg::ModemStatus), s.msr);
    EXPECT_EQ(rig.In(reg::ModemStatus), s.msr & ~msr::Deltas);
    EXPECT_EQ(rig.In(reg::IntId), iir::NonePending);
  }
}

// Handlers are plain functions: what they saw goes here.
std::vector<std::uint8_t> seenIir;
std::vector<std::uint8_t> seenMsr;

// Serves every pending cause, as a driver's routine does, and ends the
// interrupt.
void ServeAll() {
  for (;;) {
    const std::uint8_t id = IoIn(kBase + reg::IntId);
    if (id & iir::NonePending) break;
    seenIir.push_back(id & iir::CauseMask);
    switch (id & 0x06) {
      case iir::LineStatus:
        IoIn(kBase + reg::LineStatus);
        break;
      case iir::RxData:
        IoIn(kBase + reg::Data);
        break;
      case iir::ModemStatus:
        seenMsr.push_back(IoIn(kBase + reg::ModemStatus));
        break;
      default:
        break;  // THR empty: the IIR read served it
    }
  }
  IoOut(0x20, 0x20);
}

class UartIrqTest : public testing::Test {
 protected:
  void SetUp() override {
    seenIir.clear();
    seenMsr.clear();
    SetInterruptVector(kVector, ServeAll);
    UartRig::UnmaskIrq();
  }
  UartRig rig;
};

TEST_F(UartIrqTest, Out2ConnectsTheIrqLine) {
  struct Step {
    std::uint8_t mcr;
    bool delivered;
  };
  const Step steps[] = {
      {0, false},
      {mcr::Dtr | mcr::Rts | mcr::Out1, false},
      {mcr::Out2, true},
      {mcr::Out2 | mcr::Loopback, false},  // loopback holds the OUT2 pin inactive
      {mcr::Out2 | mcr::Dtr, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.mcr));
    seenIir.clear();
    rig.Out(reg::ModemControl, s.mcr);
    rig.Out(reg::IntEnable, 0);
    rig.Out(reg::IntEnable, ier::ThrEmpty);
    rig.Step();
    EXPECT_EQ(seenIir.size(), s.delivered ? 1u : 0u);
    if (!s.delivered) {
      EXPECT_EQ(rig.In(reg::IntId), iir::ThrEmpty);  // pending all the same
    }
  }
}

TEST_F(UartIrqTest, Out2TurnedOnLateDeliversWhatIsPending) {
  rig.line.Feed("k");
  rig.Out(reg::IntEnable, ier::RxData);
  rig.Step();
  EXPECT_TRUE(seenIir.empty());
  rig.Out(reg::ModemControl, mcr::Out2);
  rig.Step();
  EXPECT_EQ(seenIir, std::vector<std::uint8_t>{iir::RxData});
}

TEST_F(UartIrqTest, HangUpDropsCarrierWithItsChangeBitAndInterrupt) {
  rig.Out(reg::ModemControl, mcr::Out2 | mcr::Dtr | mcr::Rts);
  rig.Out(reg::IntEnable, ier::ModemStatus);
  rig.Step();
  EXPECT_TRUE(seenIir.empty());
  rig.line.HangUp();
  rig.Step();
  EXPECT_EQ(seenIir, std::vector<std::uint8_t>{iir::ModemStatus});
  ASSERT_EQ(seenMsr.size(), 1u);
  EXPECT_EQ(seenMsr[0] & (msr::Dcd | msr::DeltaDcd), msr::DeltaDcd);
  EXPECT_EQ(rig.In(reg::ModemStatus) & msr::Dcd, 0);
}

// The character time-out can come due at the program's own IIR read,
// before the machine has looked: the IRQ line rises with it all the same.
TEST_F(UartIrqTest, ATimeOutFoundByAnIirReadRaisesTheIrq) {
  rig.SetDivisor(12);
  rig.Out(reg::IntId, 0xC1);  // FIFOs on, trigger level 14
  rig.Out(reg::ModemControl, mcr::Out2);
  rig.Out(reg::IntEnable, ier::RxData);
  rig.line.Feed("a");
  rig.Step();
  EXPECT_TRUE(seenIir.empty());
  rig.pc.machine().AdvanceMicros(5000);  // past four character times at 9600, no pump
  EXPECT_EQ(rig.In(reg::IntId), iir::FifoEnabled | iir::Timeout);
  rig.Step();
  EXPECT_EQ(seenIir, std::vector<std::uint8_t>{iir::Timeout});
  EXPECT_EQ(rig.In(reg::LineStatus) & lsr::DataReady, 0);  // the handler took the byte
}

// A socket or a pty tells of a hang-up only when it is read (end of file,
// EIO): the carrier drops in the same pump that found it, not in a later
// one that may never come, since a hung-up line has nothing left to poll.
TEST_F(UartIrqTest, AHangUpFoundByReadingDropsCarrierAtOnce) {
  rig.Out(reg::ModemControl, mcr::Out2 | mcr::Dtr | mcr::Rts);
  rig.Out(reg::IntEnable, ier::ModemStatus | ier::RxData);
  rig.Step();
  rig.line.Feed("bye");
  rig.Step();
  rig.line.CloseFarEnd();
  rig.Step();
  EXPECT_EQ(rig.In(reg::ModemStatus) & msr::Dcd, 0);
  ASSERT_FALSE(seenIir.empty());
  EXPECT_NE(std::find(seenIir.begin(), seenIir.end(), iir::ModemStatus), seenIir.end());
}

// A driver's transmit side: a ring the main line fills under a guard, an
// interrupt routine that sends one byte per THR-empty and, when the ring is
// empty, turns the interrupt off; after its EOI it re-arms IER, as a driver
// does for an edge-triggered controller.
std::string ring;
std::size_t ringNext = 0;
bool txIdle = true;
int entries = 0;

void StartTransmit() {
  IoOut(kBase + reg::IntEnable, ier::Implemented);
  txIdle = false;
  while (!(IoIn(kBase + reg::LineStatus) & lsr::ThrEmpty)) {
  }
  IoOut(kBase + reg::Data, static_cast<std::uint8_t>(ring[ringNext++]));
}

void TransmitInterrupt() {
  ++entries;
  for (std::uint8_t id = IoIn(kBase + reg::IntId); !(id & iir::NonePending); id = IoIn(kBase + reg::IntId)) {
    if ((id & 0x06) != iir::ThrEmpty) continue;
    txIdle = true;
    if (ringNext < ring.size()) {
      StartTransmit();
    } else {
      IoOut(kBase + reg::IntEnable, ier::RxData | ier::LineStatus | ier::ModemStatus);
    }
  }
  IoOut(0x20, 0x20);
  const std::uint8_t enabled = IoIn(kBase + reg::IntEnable);
  IoOut(kBase + reg::IntEnable, 0);
  IoOut(kBase + reg::IntEnable, enabled);
}

TEST(UartDriverLoop, OneInterruptEntryMovesAWholeBufferAndTheReArmRaisesNoMore) {
  UartRig rig;
  SetInterruptVector(kVector, TransmitInterrupt);
  UartRig::UnmaskIrq();
  rig.Out(reg::ModemControl, mcr::Out2 | mcr::Dtr | mcr::Rts);
  rig.Out(reg::IntEnable, ier::RxData | ier::LineStatus | ier::ModemStatus);
  ring.clear();
  for (int i = 0; i < 3000; ++i) ring += static_cast<char>('a' + i % 26);
  ringNext = 0;
  txIdle = true;
  entries = 0;
  {
    InterruptGuard guard;
    if (txIdle) StartTransmit();
  }  // the interrupt is taken here, on this thread
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(ringNext, ring.size());
  EXPECT_TRUE(txIdle);
  rig.Step(3);
  EXPECT_EQ(entries, 1);
  rig.uart->OnIdle();
  rig.Step();
  EXPECT_EQ(rig.line.Written(), ring);
}

}  // namespace
}  // namespace uart_test
