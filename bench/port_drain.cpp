// What the door's output drain costs while a slow line empties the
// transmit buffer: 500 bytes on a paced 2400-baud line (about two seconds),
// drained with PortDrain, beside the same wait done as a spin on the timer
// (what the drain did before it halted between tests) and beside a prompt
// idling in KeyPressed while the same bytes leave. Printed: the process's
// CPU time (both threads) as a share of one core for each, and the drain's
// over the idle prompt's.
//
// Goal: the drain costs no more than the idle prompt.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pc/host_line.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace {

constexpr int kQueued = 500;
constexpr std::int32_t kBaud = 2400;
constexpr std::uint16_t kDrainTicks = 100;

// A line that takes every byte and never sends one.
class SinkLine : public HostLine {
 public:
  std::size_t Read(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Write(const std::uint8_t*, std::size_t size) override { return size; }
  ModemInputs Inputs() override { return {true, true, true, false}; }
};

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Share {
  double cpu = 0;
  double wall = 0;
  double Percent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

template <typename Wait>
Share Measure(Wait wait) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  wait();
  Share share;
  share.cpu = CpuSeconds() - cpuStart;
  share.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return share;
}

void Queue(PortRecord* port) {
  for (int i = 0; i < kQueued; ++i) uart::PortSend(port, static_cast<std::uint8_t>('a' + i % 26));
}

}  // namespace

int main() {
  MachineConfig config;
  config.threaded = true;
  Machine machine(config);
  if (!InstallUart(machine, UartConfig{0x3F8, 4, UartChip::Ns16550A, true}, std::make_unique<SinkLine>())) {
    std::puts("port_drain: no UART");
    return 1;
  }
  PortLayerInit();
  UartDriverInit();
  TickTimerInit();
  machine.Start();
  PortRecord* port = nullptr;
  uart::PortOpen(port, 0, 1000, 1000);
  uart::PortSetLine(port, kBaud, 0, 8, 1);
  if (commError != 0) {
    std::printf("port_drain: open failed, %u\n", commError);
    return 1;
  }

  Queue(port);
  const Share drain = Measure([&] { PortDrain(port, kDrainTicks); });
  const bool drained = commError == 0;

  Queue(port);
  const Share spin = Measure([&] {
    TickTimer timer;
    TickTimerStart(timer, kDrainTicks);
    while (port->outCount.load() != 0 && !PortWaitExpired(port, timer)) {
    }
  });

  Queue(port);
  const Share idle = Measure([&] {
    while (port->outCount.load() != 0) {
      if (KeyPressed()) ReadKey();
    }
  });

  uart::PortClose(port);
  machine.Stop();
  PortLayerExit();

  std::printf("%d bytes at %d baud drained in %.2f s%s\n", kQueued, kBaud, drain.wall,
              drained ? "" : " (timed out)");
  std::printf("PortDrain, halting between tests: CPU %.3f%% of one core\n", drain.Percent());
  std::printf("the same wait as a spin:          CPU %.3f%% of one core\n", spin.Percent());
  std::printf("a prompt idling in KeyPressed:    CPU %.3f%% of one core\n", idle.Percent());
  std::printf("drain over idle prompt: %.2f (goal <= 1)\n", idle.cpu > 0 ? drain.cpu / idle.cpu : 0.0);
  return drained ? 0 : 1;
}
