// A remote start and end with the real UART driver: on an emulated UART the
// door gets its line up at the drop file's speed; where no UART answers it
// ends with the layer's code.

#include <memory>

#include "comm/uart_driver.h"
#include "platform/cpu.h"
#include "platform/io.h"
#include "platform/pc/uart16550.h"
#include "startup_fixture.h"
#include "tests/support/scripted_line.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

class RemoteUartTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    UartDriverInit();
    drop.SetLocalMode(false);
    drop.SetStatusBarOn(false);
  }

  ScriptedLine::Handle AddUart() {
    ScriptedLinePair pair = MakeScriptedLine();
    ScriptedLine::Handle handle = pair.handle;
    EXPECT_NE(InstallUart(screen->machine(), UartConfig{kCom1, 4, UartChip::Ns16550A, false}, std::move(pair.line)),
              nullptr);
    screen->Step();
    return handle;
  }

  static std::uint16_t Divisor() {
    InterruptGuard guard;
    const std::uint8_t lcr = IoIn(kCom1 + 3);
    IoOut(kCom1 + 3, static_cast<std::uint8_t>(lcr | 0x80));
    const std::uint16_t divisor = static_cast<std::uint16_t>(IoIn(kCom1 + 1) << 8 | IoIn(kCom1));
    IoOut(kCom1 + 3, lcr);
    return divisor;
  }
};

TEST_F(RemoteUartTest, NoUartAtThePortEndsWith8906) {
  WriteNode();
  SetArguments({"1"});
  EXPECT_EQ(RunInitDoor(), 0);
  EXPECT_EQ(screen->RowText(1), "\xFE Failed to open port: 8906");
  EXPECT_EQ(door.port, nullptr);
  EXPECT_EQ(portRegistry[0], nullptr);
}

TEST_F(RemoteUartTest, TheLineIsUpAtTheDropFilesSpeedAndStaysUpAfterTheEnd) {
  ScriptedLine::Handle line = AddUart();
  drop.SetBaudRate(19200);
  WriteNode();
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);
  ASSERT_NE(door.port, nullptr);
  EXPECT_EQ(Divisor(), 6);
  EXPECT_EQ(IoIn(kCom1 + 3), 0x03);  // 8 data bits, no parity, 1 stop bit
  EXPECT_EQ(IoIn(kCom1 + 4), 0x0B);  // DTR, RTS, OUT2
  EXPECT_EQ(IoIn(kCom1 + 1), 0x0D);
  screen->Step();
  EXPECT_TRUE(line.Dtr());
  EXPECT_TRUE(line.Rts());
  EXPECT_TRUE(PortCarrier(door.port));

  PortSend(door.port, 'h');
  PortSend(door.port, 'i');
  ASSERT_EQ(RunShutdown(), kNoHalt);
  EXPECT_EQ(door.port, nullptr);
  EXPECT_EQ(portRegistry[0], nullptr);
  // The BBS gets the line back up, the UART's interrupts off.
  EXPECT_EQ(IoIn(kCom1 + 4), 0x03);
  EXPECT_EQ(IoIn(kCom1 + 1), 0x00);
  for (int i = 0; i < 10; ++i) {
    screen->machine().AdvanceMicros(2000);
    screen->Step();
  }
  EXPECT_EQ(line.Written(), "hi");
  EXPECT_TRUE(line.Dtr());
}

}  // namespace
