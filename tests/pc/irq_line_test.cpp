// What a program sees of its UARTs' IRQ lines on the 8259: the request
// register read through OCW3 and which handlers run, in what order, when a
// line rises, falls, pulses or toggles, with interrupts disabled (the
// guard's end takes the request) or enabled (the next delivery does), for
// two ports on the one controller and two on one line.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/io.h"
#include "platform/pc/uart16550.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scripted_line.h"

namespace {

using namespace ns16550;

// COM1 on IRQ 4 and COM2 on IRQ 3, whose request outranks COM1's; COM3
// shares IRQ 4 with COM1.
constexpr std::uint16_t kBases[] = {0x3F8, 0x2F8, 0x3E8};
constexpr std::uint8_t kIrqs[] = {4, 3, 4};

std::vector<int> served;  // COM numbers, in the order their handlers ran
bool handlersDropTheLine = true;

template <int kCom>
void Handler() {
  served.push_back(kCom);
  const std::uint16_t base = kBases[kCom - 1];
  // Reading IIR takes the THR-empty cause, and the line falls with it.
  if (handlersDropTheLine) {
    while (!(IoIn(base + reg::IntId) & iir::NonePending)) {
    }
  }
  IoOut(0x20, 0x20);
}

std::uint8_t ReadIrr() {
  IoOut(0x20, 0x0A);
  return IoIn(0x20);
}

// One step of a case: "1+" raises COM1's line (THR-empty interrupt
// enabled with THR empty), "1-" lowers it (the interrupt disabled), "1r"
// lowers it by reading IIR, as a polling driver might; "mask" closes
// IRQ 4 and "unmask" opens it.
void Do(const std::string& step) {
  if (step == "mask" || step == "unmask") {
    const std::uint8_t imr = IoIn(0x21);
    IoOut(0x21, step == "mask" ? static_cast<std::uint8_t>(imr | 0x10) : static_cast<std::uint8_t>(imr & ~0x10));
    return;
  }
  const std::uint16_t base = kBases[step[0] - '1'];
  switch (step[1]) {
    case '+':
      IoOut(base + reg::IntEnable, ier::ThrEmpty);
      break;
    case '-':
      IoOut(base + reg::IntEnable, 0);
      break;
    default:
      IoIn(base + reg::IntId);
      break;
  }
}

struct Case {
  const char* name;
  std::vector<std::string> before;  // with interrupts enabled, then delivered
  std::vector<std::string> steps;
  std::uint8_t irr;  // as the steps leave it, before any delivery
  std::vector<int> served;  // by the deliveries that follow
};

const Case kCases[] = {
    {"Rise", {}, {"1+"}, 0x10, {1}},
    {"PulseIsWithdrawn", {}, {"1+", "1-"}, 0x00, {}},
    {"FallByIirReadBeforeTheAcknowledge", {}, {"1+", "1r"}, 0x00, {}},
    {"HighLowHighIsOneRequest", {}, {"1+", "1-", "1+"}, 0x10, {1}},
    {"TwoPortsServedInPriorityOrder", {}, {"1+", "2+"}, 0x18, {2, 1}},
    {"OnePortPulsesBesideAnother", {}, {"2+", "1+", "2-"}, 0x10, {1}},
    {"MaskedRequestWaitsInIrr", {}, {"mask", "1+"}, 0x10, {}},
    {"MaskedPulseLeavesNothing", {}, {"mask", "1+", "1-", "unmask"}, 0x00, {}},
    {"UnmaskedLateIsDelivered", {}, {"mask", "1+", "unmask"}, 0x10, {1}},
    // The line stays high through its acknowledge: only a new edge asks
    // again, however the fall and rise come together.
    {"HighLineGivesNoSecondRequest", {"1+"}, {"1+"}, 0x00, {}},
    {"FallAndRiseAfterTheAcknowledgeIsANewEdge", {"1+"}, {"1-", "1+"}, 0x10, {1}},
};

// Two ports (COM1 and COM2 unless told) on a fresh manual machine, OUT2
// on, their lines unmasked.
struct TwoPorts {
  explicit TwoPorts(std::array<int, 2> coms = {1, 2}) {
    SetInterruptVector(0x0C, Handler<1>);
    SetInterruptVector(0x0B, Handler<2>);
    std::uint8_t irqs = 0;
    for (const int com : coms) {
      ScriptedLinePair pair = MakeScriptedLine();
      lines.push_back(pair.handle);
      UartConfig config;
      config.base = kBases[com - 1];
      config.irq = kIrqs[com - 1];
      EXPECT_NE(InstallUart(pc.machine(), config, std::move(pair.line)), nullptr);
      IoOut(config.base + reg::ModemControl, mcr::Out2);
      irqs |= static_cast<std::uint8_t>(1u << config.irq);
    }
    IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~irqs));
  }
  ManualMachine pc;
  std::vector<ScriptedLine::Handle> lines;
};

class IrqLineTest : public testing::TestWithParam<bool> {};

TEST_P(IrqLineTest, RequestsAndDeliveriesFollowTheEdges) {
  const bool guarded = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TwoPorts rig;
    // With steps before, the handlers leave their lines high: a line then
    // stays up through its acknowledge.
    handlersDropTheLine = c.before.empty();
    for (const std::string& step : c.before) Do(step);
    rig.pc.Step();
    served.clear();
    std::uint8_t irr;
    if (guarded) {
      InterruptGuard guard;
      for (const std::string& step : c.steps) Do(step);
      irr = ReadIrr();
      EXPECT_TRUE(served.empty());
    } else {
      for (const std::string& step : c.steps) Do(step);
      irr = ReadIrr();
      rig.pc.Step();
    }
    EXPECT_EQ(irr & 0x18, c.irr);
    EXPECT_EQ(served, c.served);
    // Whatever was delivered has been ended, and no edge is left over.
    served.clear();
    rig.pc.Step();
    EXPECT_TRUE(served.empty());
  }
}

// COM1 and COM3 on IRQ 4 each drive the line as if alone on it, as two
// cards on one ISA line do: the last change of either is the line's level,
// so one port's fall withdraws the other's request and its rise asks again.
TEST_P(IrqLineTest, TwoPortsOnOneLineFightOverIt) {
  const bool guarded = GetParam();
  TwoPorts rig({1, 3});
  handlersDropTheLine = true;
  served.clear();
  const std::vector<std::string> steps = {"1+", "3+", "3-", "3+", "1-", "1+"};
  const std::vector<std::uint8_t> expected = {0x10, 0x10, 0x00, 0x10, 0x00, 0x10};
  std::vector<std::uint8_t> irrs;
  const auto run = [&] {
    for (const std::string& step : steps) {
      Do(step);
      irrs.push_back(ReadIrr() & 0x10);
    }
    EXPECT_TRUE(served.empty());
  };
  if (guarded) {
    InterruptGuard guard;
    run();
  } else {
    run();
  }
  rig.pc.Step();
  EXPECT_EQ(irrs, expected);
  EXPECT_EQ(served, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(InAGuardAndOutside, IrqLineTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("InAGuard") : std::string("Outside");
                         });

}  // namespace
