// The exact port accesses the driver makes for a short send and a short
// receive, UART and interrupt controller together, in order. The speed of
// the emulated bus may change how each access is carried out, never which
// accesses a byte takes: these sequences are what the driver's algorithms
// make and what a real 16550A and 8259 would see.

#include <cstdio>

#include "uart_fixture.h"

namespace uartTest {
namespace {

// Stands on COM1's ports and the controllers' ports in front of the devices
// and records every access, in order, as "in 3FA 02" or "out 3F9 0F".
class AccessRecorder : public IoDevice {
 public:
  AccessRecorder(Machine& machine, Uart16550& uart) : machine_(machine), uart_(uart) {
    machine_.Io().Unregister(&uart_);
    machine_.Io().Unregister(&machine_.Pic());
    machine_.Io().Register(kCom1, kCom1 + 7, this);
    machine_.Io().Register(picPort::MasterCommand, picPort::MasterData, this);
    machine_.Io().Register(picPort::SlaveCommand, picPort::SlaveData, this);
  }
  ~AccessRecorder() override {
    machine_.Io().Unregister(this);
    machine_.Io().Register(kCom1, kCom1 + 7, &uart_);
    machine_.Pic().Attach(machine_.Io());
  }
  std::uint8_t IoRead(std::uint16_t port) override {
    const std::uint8_t value = Device(port).IoRead(port);
    Note("in", port, value);
    return value;
  }
  void IoWrite(std::uint16_t port, std::uint8_t value) override {
    Note("out", port, value);
    Device(port).IoWrite(port, value);
  }
  std::vector<std::string> Take() { return std::exchange(accesses_, {}); }

 private:
  IoDevice& Device(std::uint16_t port) {
    if (port >= kCom1 && port <= kCom1 + 7) return uart_;
    return machine_.Pic();
  }
  void Note(const char* direction, std::uint16_t port, std::uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%s %03X %02X", direction, port, value);
    accesses_.emplace_back(text);
  }

  Machine& machine_;
  Uart16550& uart_;
  std::vector<std::string> accesses_;
};

class UartAccessSequenceTest : public UartDriverTest {
 protected:
  void Open() {
    ScriptedLinePair pair = MakeScriptedLine();
    line.emplace(pair.handle);
    uartDevice = InstallUart(machine(), UartConfig{kCom1, 4, UartChip::Ns16550A, false}, std::move(pair.line));
    ASSERT_NE(uartDevice, nullptr);
    Step();
    SetReg(kCom1, reg::Fcr, 0xC1);  // as a setup program leaves a 16550A
    port = OpenCom1();
    recorder.emplace(machine(), *uartDevice);
  }

  std::optional<ScriptedLine::Handle> line;
  Uart16550* uartDevice = nullptr;
  PortRecord* port = nullptr;
  std::optional<AccessRecorder> recorder;
};

// One THR-empty interrupt per byte, taken as PortSend's guard ends: the
// start (IER with THRE on, LSR, THR), the handler's IIR loop, the EOI and
// the IER toggle that re-arms the edge-triggered line.
const std::vector<std::string> kOneByteSent = {
    "out 3F9 0F",  // IER: THR empty on
    "in 3FD 60",   // LSR: THR empty
    "out 3F8 41",  // THR
    "in 3FA C2",   // IIR: THR empty
    "in 3FD 60",   // LSR
    "out 3F9 0D",  // IER: THR empty off, nothing more to send
    "in 3FA C1",   // IIR: nothing pending
    "out 020 20",  // EOI
    "in 3F9 0D",   // IER toggle
    "out 3F9 00",
    "out 3F9 0D",
};

TEST_F(UartAccessSequenceTest, ASendMakesTheSameAccessesByteForByte) {
  Open();
  uart::PortSend(port, 'A');
  EXPECT_EQ(recorder->Take(), kOneByteSent);
  uart::PortSend(port, 'B');
  std::vector<std::string> second = kOneByteSent;
  second[2] = "out 3F8 42";
  EXPECT_EQ(recorder->Take(), second);
  EXPECT_EQ(Sent(*line), "AB");
  // The line side's pumping makes no access of the program's.
  EXPECT_EQ(recorder->Take(), std::vector<std::string>{});
}

TEST_F(UartAccessSequenceTest, AReceiveDrainsTheFifoInOneEntry) {
  Open();
  line->Feed("xy");
  // Below the trigger level, the character time-out brings the interrupt.
  for (int i = 0; i < 3; ++i) Pass();
  const std::vector<std::string> expected = {
      "in 3FA CC",   // IIR: character time-out
      "in 3F8 78",   // RBR
      "in 3FD 61",   // LSR: more data
      "in 3F8 79",   // RBR
      "in 3FD 60",   // LSR: FIFO empty
      "in 3FA C1",   // IIR: nothing pending
      "out 020 20",  // EOI
      "in 3F9 0D",   // IER toggle
      "out 3F9 00",
      "out 3F9 0D",
  };
  EXPECT_EQ(recorder->Take(), expected);
  EXPECT_EQ(ReceiveAll(port), "xy");
  // Taking bytes out of the receive buffer is the program's own business.
  EXPECT_EQ(recorder->Take(), std::vector<std::string>{});
}

}  // namespace
}  // namespace uartTest
