#pragma once
// A node on disk and a manual machine for running the door kit's start-up
// and shutdown in the test process. Halt is trapped (halt_trap.h), so a test
// sees how the run ended and what the screen shows at that moment.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "comm/port_layer.h"
#include "door/door_shutdown.h"
#include "door/door_startup.h"
#include "door/door_state.h"
#include "door/node_files.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "tests/support/halt_trap.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scratch_dir.h"

// A node of a sample BBS: CONFIG.<node> in `system/`, the drop file in
// `data/`, images that the test adjusts before writing them.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    NewMachine();
    savedExit = ExitProc();
    ResetDoorState();
    SetFileMode(0x02);
    PortLayerInit();
    setenv("SYSTEM", SystemDir().c_str(), 1);

    // Every byte the door does not read holds a pattern, so a write-back
    // that touches one shows.
    for (std::size_t i = 0; i < config.bytes.size(); ++i) config.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 0; i < drop.bytes.size(); ++i) drop.bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    config.SetDataDir(ShortString(DataDir()));
    config.SetCaptureDir(ShortString(CaptureDir()));
    config.SetComPort(1);
    config.SetComIrq(0);
    config.SetComBase("");
    config.SetComVector("");
    config.SetBarForeground(15);
    config.SetBarBackground(1);
    drop.SetUserName("Joe Caller");
    drop.SetSecondsLeft(3600);
    drop.SetLocalMode(true);
    drop.SetStatusBarOn(true);
    drop.SetCaptureOn(false);
    drop.SetGraphics("ANS");
    drop.SetBaudRate(38400);
    drop.SetFlagS(false);
    drop.SetFlagC(false);
    drop.SetFlagF(false);
    drop.SetPageRequest(false);
    drop.SetChatted(false);
    drop.SetCarrierLost(false);
  }

  void TearDown() override {
    SetExitProc(savedExit);
    portRegistry.fill(nullptr);
    portDriverTable = kDefaultPortDriverTable;
    unsetenv("SYSTEM");
    SetFileMode(0x02);
  }

  std::string SystemDir() const { return dir.Path("system"); }
  std::string DataDir() const { return dir.Path("data"); }
  std::string CaptureDir() const { return dir.Path("capture"); }

  // Writes CONFIG.<node> and KVDOOR.<node> from the images.
  void WriteNode(int node = 1) {
    const std::string n = std::to_string(node);
    ASSERT_TRUE(dir.Write("system/CONFIG." + n, Bytes(config.bytes)));
    ASSERT_TRUE(dir.Write("data/KVDOOR." + n, Bytes(drop.bytes)));
    std::filesystem::create_directories(CaptureDir());
  }

  template <std::size_t N>
  static std::string Bytes(const std::array<std::uint8_t, N>& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), N);
  }

  void SetArguments(std::initializer_list<std::string> args) {
    argStore.assign(1, "userlist");
    argStore.insert(argStore.end(), args);
    argPointers.clear();
    for (std::string& a : argStore) argPointers.push_back(a.data());
    argPointers.push_back(nullptr);
    SetProgramArguments(static_cast<int>(argStore.size()), argPointers.data());
  }

  // InitDoor, ShutdownDoor: the exit status when it ended the program, else
  // kNoHalt.
  static int RunInitDoor() { return ExitStatusOf(InitDoor); }
  static int RunShutdown() { return ExitStatusOf(ShutdownDoor); }

  // The three lines FatalStartError leaves at the top of the cleared screen.
  void ExpectFatalScreen(const std::string& message, const std::string& context) {
    // 75 characters: the name centred, blanks to both sides.
    const std::string banner = std::string(26, ' ') + "UserList door kit v1.0" + std::string(27, ' ');
    EXPECT_EQ(screen->RowCells(1), banner + std::string(5, ' ')) << context;
    EXPECT_EQ(screen->RowText(2), std::string(75, '-')) << context;
    EXPECT_EQ(screen->RowText(3), message) << context;
  }

  // A fresh machine (the screen, the clock) in place of the current one.
  void NewMachine(MachineConfig machineConfig = {}) {
    holder.reset();
    holder.emplace(machineConfig);
    screen = &*holder;
  }

  HaltTrap haltTrap;
  ScratchDir dir;
  std::optional<ManualMachine> holder;
  ManualMachine* screen = nullptr;
  NodeConfig config;
  DropFile drop;
  ExitProcedure savedExit = nullptr;
  std::vector<std::string> argStore;
  std::vector<char*> argPointers;
};
