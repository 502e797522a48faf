// The I/O port bus and the devices of the machine itself.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/io.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pumped_device.h"
#include "tests/support/manual_machine.h"

namespace {

// A device that answers its ports with the port's low byte and keeps what
// is written to it.
class LatchDevice : public IoDevice {
 public:
  std::uint8_t IoRead(std::uint16_t port) override { return static_cast<std::uint8_t>(port); }
  void IoWrite(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

TEST(IoBus, UndecodedPortsFloat) {
  ManualMachine pc;
  for (std::uint16_t port : {0x3F8, 0x2F8, 0x000, 0x3FF, 0x400, 0xFFFF}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(IoIn(port), 0xFF);
    IoOut(port, 0x12);  // goes nowhere
    EXPECT_EQ(IoIn(port), 0xFF);
  }
}

TEST(IoBus, RoutesARangeToItsDevice) {
  ManualMachine pc;
  LatchDevice device;
  ASSERT_TRUE(pc.machine().Io().Register(0x3F8, 0x3FF, &device));
  EXPECT_EQ(IoIn(0x3F8), 0xF8);
  EXPECT_EQ(IoIn(0x3FF), 0xFF);
  EXPECT_EQ(IoIn(0x3F7), 0xFF);
  IoOut(0x3FB, 0x83);
  IoOut(0x3F7, 0x01);
  EXPECT_EQ(device.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x3FB, 0x83}}));
  pc.machine().Io().Unregister(&device);
  EXPECT_EQ(IoIn(0x3F8), 0xFF);
}

TEST(IoBus, RefusesOverlapsAndEmptyRanges) {
  ManualMachine pc;
  LatchDevice a, b;
  IoBus& bus = pc.machine().Io();
  ASSERT_TRUE(bus.Register(0x2F8, 0x2FF, &a));
  EXPECT_FALSE(bus.Register(0x2FF, 0x300, &b));
  EXPECT_FALSE(bus.Register(0x020, 0x021, &b));  // the interrupt controller's
  EXPECT_FALSE(bus.Register(0x300, 0x2FF, &b));
  EXPECT_EQ(IoIn(0x300), 0xFF);  // nothing of the refused ranges was claimed
  IoOut(0x2FF, 1);
  EXPECT_EQ(a.writes.size(), 1u);
  EXPECT_TRUE(b.writes.empty());
}

// Ranges that straddle a 256-port boundary, the end of the ISA ports
// (400h, where the decoder's table gives way to its blocks) or end at the
// top of the address space, and devices leaving while another stays.
TEST(IoBus, DecodesRangesWhereverTheyLie) {
  ManualMachine pc;
  LatchDevice straddling, isaEdge, aboveIsa, top;
  IoBus& bus = pc.machine().Io();
  ASSERT_TRUE(bus.Register(0x2FE, 0x301, &straddling));
  ASSERT_TRUE(bus.Register(0x3FF, 0x400, &isaEdge));
  ASSERT_TRUE(bus.Register(0x4FF, 0x500, &aboveIsa));
  ASSERT_TRUE(bus.Register(0xFFFE, 0xFFFF, &top));
  for (std::uint16_t port : {0x2FE, 0x2FF, 0x300, 0x301, 0x3FF, 0x400, 0x4FF, 0x500, 0xFFFE, 0xFFFF}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(IoIn(port), static_cast<std::uint8_t>(port));
  }
  for (std::uint16_t port : {0x2FD, 0x302, 0x1FE, 0x3FE, 0x401, 0x4FE, 0x501, 0xFFFD, 0xFEFF}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(IoIn(port), 0xFF);
  }
  EXPECT_FALSE(bus.Register(0x3FE, 0x3FF, &top));  // taken on the table's side
  EXPECT_FALSE(bus.Register(0x400, 0x401, &top));  // and on the blocks' side
  bus.Unregister(&straddling);
  bus.Unregister(&isaEdge);
  for (std::uint16_t port : {0x2FF, 0x300, 0x3FF, 0x400}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(IoIn(port), 0xFF);
  }
  EXPECT_EQ(IoIn(0x4FF), 0xFF);  // the other devices stay
  EXPECT_EQ(IoIn(0xFFFE), 0xFE);
  ASSERT_TRUE(bus.Register(0x300, 0x300, &top));  // the freed ports can be claimed again
  EXPECT_EQ(IoIn(0x300), 0x00);
  ASSERT_TRUE(bus.Register(0x3FF, 0x400, &top));
  EXPECT_EQ(IoIn(0x400), 0x00);
}

// A device that gives each of its ports a handler of its own: each port
// reaches its handler with the device's context, the ports around them
// still float, a taken port is refused, and Unregister clears them all.
class PerPortDevice : public LatchDevice {
 public:
  template <std::uint8_t kOffset>
  static std::uint8_t Read(void* self, std::uint16_t port) {
    return static_cast<std::uint8_t>(static_cast<PerPortDevice*>(self)->base + kOffset + (port & 0xF0));
  }
  template <std::uint8_t kOffset>
  static void Write(void* self, std::uint16_t port, std::uint8_t value) {
    static_cast<PerPortDevice*>(self)->writes.push_back({port, static_cast<std::uint8_t>(value + kOffset)});
  }
  std::uint8_t base = 0x40;
  const std::array<PortHandler, 3> handlers{{{Read<0>, Write<0>, this, this},
                                             {Read<1>, Write<1>, this, this},
                                             {Read<2>, Write<2>, this, this}}};
};

TEST(IoBus, RoutesEachPortToItsOwnHandler) {
  ManualMachine pc;
  PerPortDevice device;
  LatchDevice other;
  IoBus& bus = pc.machine().Io();
  ASSERT_TRUE(bus.Register(0x2FF, device.handlers));  // across a 256-port boundary
  EXPECT_EQ(IoIn(0x2FE), 0xFF);
  EXPECT_EQ(IoIn(0x2FF), 0x30);  // 40h + F0h, as a byte
  EXPECT_EQ(IoIn(0x300), 0x41);
  EXPECT_EQ(IoIn(0x301), 0x42);
  EXPECT_EQ(IoIn(0x302), 0xFF);
  IoOut(0x300, 0x10);
  IoOut(0x301, 0x10);
  EXPECT_EQ(device.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x300, 0x11}, {0x301, 0x12}}));
  EXPECT_FALSE(bus.Register(0x301, 0x304, &other));
  EXPECT_FALSE(bus.Register(0x2FD, device.handlers));
  EXPECT_FALSE(bus.Register(0xFFFE, device.handlers));  // past the last port
  EXPECT_EQ(IoIn(0x2FD), 0xFF);  // nothing of a refused range was claimed
  bus.Unregister(&device);
  for (std::uint16_t port : {0x2FF, 0x300, 0x301}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(IoIn(port), 0xFF);
  }
  ASSERT_TRUE(bus.Register(0x300, 0x301, &other));
  EXPECT_EQ(IoIn(0x301), 0x01);
}

// The serial cards above 400h decode all sixteen address bits: 4220h is not
// 220h.
TEST(IoBus, DecodesTheHighPortsInFull) {
  ManualMachine pc;
  LatchDevice high;
  ASSERT_TRUE(pc.machine().Io().Register(0x4220, 0x4227, &high));
  EXPECT_EQ(IoIn(0x4221), 0x21);
  EXPECT_EQ(IoIn(0x0221), 0xFF);
  EXPECT_EQ(IoIn(0x4228), 0xFF);
  IoOut(0x0220, 1);
  IoOut(0x4227, 2);
  EXPECT_EQ(high.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x4227, 2}}));
}

// The retrace wait of a CGA-aware writer: wait out a vertical retrace or
// the end of the current horizontal one, then for the next to begin.
int ReadsForRetraceWait() {
  int reads = 0;
  for (;;) {
    ++reads;
    const std::uint8_t status = IoIn(0x3DA);
    if (status & 0x08) return reads;
    if (!(status & 0x01)) break;
  }
  for (;;) {
    ++reads;
    if (IoIn(0x3DA) & 0x01) return reads;
  }
}

TEST(CgaStatusPort, TogglesItsRetraceBits) {
  for (VideoAdapter adapter : {VideoAdapter::Cga, VideoAdapter::Vga}) {
    MachineConfig config;
    config.adapter = adapter;
    ManualMachine pc(config);
    std::vector<std::uint8_t> readings;
    for (int i = 0; i < 4; ++i) readings.push_back(IoIn(0x3DA) & 0x09);
    EXPECT_EQ(readings, (std::vector<std::uint8_t>{0x00, 0x09, 0x00, 0x09}));
    for (int i = 0; i < 100; ++i) EXPECT_LE(ReadsForRetraceWait(), 2);
  }
}

// A pumped device counts its pumps.
class CountingDevice : public PumpedDevice {
 public:
  explicit CountingDevice(int& pumps) : pumps_(pumps) {}
  void Pump() override { ++pumps_; }

 private:
  int& pumps_;
};

TEST(Machine, StepPumpsTheDevices) {
  ManualMachine pc;
  int pumps = 0;
  pc.machine().AddDevice(std::make_unique<CountingDevice>(pumps));
  pc.Step(3);
  EXPECT_EQ(pumps, 3);
}

// A device that leaves the bus when it goes, as a UART model does.
class SelfRegisteringDevice : public PumpedDevice, public IoDevice {
 public:
  SelfRegisteringDevice(Machine& machine, bool& gone) : machine_(machine), gone_(gone) {
    machine_.Io().Register(0x3F8, 0x3FF, this);
  }
  ~SelfRegisteringDevice() override {
    machine_.Io().Unregister(this);
    gone_ = true;
  }
  void Pump() override {}
  std::uint8_t IoRead(std::uint16_t) override { return 0x42; }
  void IoWrite(std::uint16_t, std::uint8_t) override {}

 private:
  Machine& machine_;
  bool& gone_;
};

TEST(Machine, OwnedDevicesGoWhileTheBusIsThere) {
  bool gone = false;
  {
    ManualMachine pc;
    pc.machine().AddDevice(std::make_unique<SelfRegisteringDevice>(pc.machine(), gone));
    EXPECT_EQ(IoIn(0x3F8), 0x42);
  }
  EXPECT_TRUE(gone);
}

TEST(Machine, OnlyTheFirstMachineIsCurrent) {
  ManualMachine pc;
  MachineConfig config;
  Machine second(config);
  EXPECT_EQ(Machine::Current(), &pc.machine());
  EXPECT_NE(second.Serial(), pc.machine().Serial());
}

}  // namespace
