// The UART driver's receive path on an emulated 16550A: a caller's line
// sending any bytes at any pace, the program reading, peeking and flushing
// at any moment, software flow control on and off, FIFO resets, and the
// line errors the chip can make (an overrun and a break in loopback, where
// the program's own bytes arrive). What the program reads is, class by
// class, what was sent in the order sent with some left out, never a byte
// from nowhere; with nothing flushed, reset or obeyed, every byte the line
// sent was either read or counted as thrown away.
//
// Input: a receive buffer size word, then operations of one byte each (the
// low 4 bits name it, the rest is its argument) with their data. The
// caller's bytes are 01h-7Fh, the program's own looped-back bytes 80h-FFh,
// and a break reads as 00h, so each class can be followed on its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comm/port_layer.h"
#include "comm/tick_timer.h"
#include "comm/uart_driver.h"
#include "fuzz/fuzz_support.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/io.h"
#include "platform/pc/uart16550.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scripted_line.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
namespace reg {
constexpr std::uint16_t Data = kCom1, Fcr = kCom1 + 2, Lcr = kCom1 + 3, Mcr = kCom1 + 4;
}
constexpr std::uint8_t kLoopback = 0x10;
constexpr std::uint8_t kBreak = 0x40;

enum Op : std::uint8_t {
  kCallerSends,   // arg+1 bytes follow
  kTimePasses,    // arg * 500 us
  kProgramReads,  // up to arg*8+1 characters
  kProgramPeeks,  // at position arg
  kLoopedBytes,   // arg+1 bytes follow, sent by the program in loopback
  kLoopedBreak,   // a break in loopback
  kFlushReceive,
  kFifoControl,   // the next byte written to FCR
  kSoftwareFlow,  // options arg & 3, waters from the next two bytes
  kCarrier,       // DCD to arg & 1
};

std::string Subsequence(const std::string& of, const std::string& part) {
  std::size_t at = 0;
  for (char c : part) {
    at = of.find(c, at);
    if (at == std::string::npos) return "a byte " + std::to_string(static_cast<unsigned char>(c)) + " from nowhere";
    ++at;
  }
  return {};
}

struct Run {
  Run() {
    ScriptedLinePair pair = MakeScriptedLine();
    line.emplace(pair.handle);
    InstallUart(pc.machine(), UartConfig{kCom1, 4, UartChip::Ns16550A, false}, std::move(pair.line));
    pc.Step();
    savedExit = ExitProc();
    PortLayerInit();
    UartDriverInit();
    TickTimerInit();
  }
  ~Run() {
    if (port != nullptr) uart::PortClose(port);
    if (ExitProc() == PortLayerExit) PortLayerExit();
    SetExitProc(savedExit);
    portRegistry.fill(nullptr);
  }

  void Pass(std::int64_t micros) {
    pc.machine().AdvanceMicros(micros);
    pc.Step();
  }

  void Receive() {
    const std::uint16_t before = port->overflowCount;
    std::uint8_t c = 0;
    uart::PortReceive(port, c);
    if (commError == 2922) return;  // nothing there
    if (port->overflowCount < before) dropped += before;
    FUZZ_CHECK(commError == 0 || commError == 12921 || commError == 12901 || commError == 2921 ||
                   commError == 2901,
               std::to_string(commError));
    got.push_back(static_cast<char>(c));
  }

  ManualMachine pc;
  std::optional<ScriptedLine::Handle> line;
  ExitProcedure savedExit = nullptr;
  PortRecord* port = nullptr;
  std::string got;
  std::size_t dropped = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  Run run;
  const std::uint16_t inSize = static_cast<std::uint16_t>(10 + in.Word() % 2000);
  uart::PortOpen(run.port, 0, inSize, 1000);
  FUZZ_CHECK(commError == 0 && run.port != nullptr, std::to_string(commError));

  std::string lineSent, looped;
  bool conserving = true;  // nothing thrown away but by the full buffer
  while (!in.AtEnd()) {
    const std::uint8_t op = in.Byte();
    const std::uint8_t arg = op >> 4;
    switch (op & 0x0F) {
      case kCallerSends: {
        std::string bytes(in.Take(arg + 1u));
        for (char& c : bytes) c = static_cast<char>((c & 0x7F) == 0 ? 1 : c & 0x7F);
        run.line->Feed(bytes);
        lineSent += bytes;
        run.pc.Step();
        break;
      }
      case kTimePasses:
        run.Pass(500 * arg);
        break;
      case kProgramReads:
        for (int i = 0; i < arg * 8 + 1; ++i) run.Receive();
        break;
      case kProgramPeeks: {
        std::uint8_t c = 0;
        uart::PortPeek(run.port, c, arg);
        break;
      }
      case kLoopedBytes: {
        InterruptGuard guard;
        const std::uint8_t mcr = IoIn(reg::Mcr);
        IoOut(reg::Mcr, static_cast<std::uint8_t>(mcr | kLoopback));
        for (char c : in.Take(arg + 1u)) {
          const auto byte = static_cast<std::uint8_t>(c | 0x80);
          IoOut(reg::Data, byte);
          looped.push_back(static_cast<char>(byte));
        }
        IoOut(reg::Mcr, mcr);
        conserving = false;  // an overrun in the FIFO loses bytes uncounted
        break;
      }
      case kLoopedBreak: {
        InterruptGuard guard;
        const std::uint8_t mcr = IoIn(reg::Mcr);
        const std::uint8_t lcr = IoIn(reg::Lcr);
        IoOut(reg::Mcr, static_cast<std::uint8_t>(mcr | kLoopback));
        IoOut(reg::Lcr, static_cast<std::uint8_t>(lcr | kBreak));
        IoOut(reg::Lcr, lcr);
        IoOut(reg::Mcr, mcr);
        conserving = false;
        break;
      }
      case kFlushReceive:
        uart::PortFlush(run.port, true, false);
        conserving = false;
        break;
      case kFifoControl:
        IoOut(reg::Fcr, in.Byte());
        conserving = false;
        break;
      case kSoftwareFlow: {
        const std::uint16_t high = static_cast<std::uint16_t>(10 + in.Byte() * inSize / 256);
        const std::uint16_t low = static_cast<std::uint16_t>(10 + in.Byte() * (high - 10) / 256);
        uart::PortSetSoftwareFlow(run.port, (arg & 3) != 0, high, low, arg & 3);
        if (arg & 2) conserving = false;  // XON and XOFF obeyed are not stored
        break;
      }
      case kCarrier:
        run.line->SetCarrier((arg & 1) != 0);
        run.pc.Step();
        break;
      default:
        break;
    }
  }
  // The line runs dry and the program reads everything that is left.
  for (int i = 0; i < 10000 && (run.line->Pending() > 0 || uart::PortCharReady(run.port)); ++i) {
    run.Pass(5000);
    while (uart::PortCharReady(run.port)) run.Receive();
  }
  for (int i = 0; i < 20; ++i) run.Pass(5000);
  while (uart::PortCharReady(run.port)) run.Receive();
  run.dropped += run.port->overflowCount;
  FUZZ_CHECK(run.line->Pending() == 0, "the line still holds bytes");

  std::string gotLine, gotLooped;
  for (char c : run.got) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 0) continue;  // a break
    (byte & 0x80 ? gotLooped : gotLine).push_back(c);
  }
  std::string wrong = Subsequence(lineSent, gotLine);
  FUZZ_CHECK(wrong.empty(), "caller's bytes: " + wrong);
  wrong = Subsequence(looped, gotLooped);
  FUZZ_CHECK(wrong.empty(), "looped bytes: " + wrong);
  if (conserving) {
    FUZZ_CHECK(gotLine.size() + run.dropped == lineSent.size(),
               std::to_string(gotLine.size()) + " read + " + std::to_string(run.dropped) + " dropped of " +
                   std::to_string(lineSent.size()));
  }
  return 0;
}
