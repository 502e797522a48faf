#pragma once
// A door in the middle of a call, on a manual machine with a fake clock and a
// fake port: node 1 of a BBS in a scratch directory, a remote ANSI caller
// with an hour left, no status bar, the whole screen as the window. Halt is
// trapped (halt_trap.h): ExitStatusOf tells how a step ended the run, and
// the test sees what was written at that moment.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "door/door_state.h"
#include "door/node_files.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "tests/support/fake_port.h"
#include "tests/support/halt_trap.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scratch_dir.h"

// What one erasure ("\b \b") costs on the line: every backspace goes to the
// caller as backspace, space, backspace.
inline const std::string kErasure = "\b \b \b \b";
inline std::string Erasures(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kErasure;
  return s;
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    savedExit = ExitProc();
    NewMachine();
    std::filesystem::create_directories(dir.Path("data"));
    std::filesystem::create_directories(dir.Path("capture"));
  }

  void TearDown() override {
    if (door.captureFile.mode != TextMode::Closed) (void)CloseText(door.captureFile);
    SetExitProc(savedExit);
    SetFileMode(kFileModeDefault);
  }

  // A fresh machine, and the call as it stands at 10:00:00 on it.
  void NewMachine(MachineConfig config = {}) {
    holder.reset();
    holder.emplace(config);
    pc = &*holder;
    ResetDoorState();
    door.port = &port.Record();
    for (std::uint8_t c = 0; port.PendingReceive() > 0;) PortReceive(door.port, c);
    port.ClearSent();
    port.SetCarrier(true);
    door.nodeNumber = 1;
    door.screenRows = static_cast<std::uint8_t>(pc->Rows());
    door.terminalMode = "ANS";
    door.nodeConfig.SetDataDir(ShortString(dir.Path("data")));
    door.nodeConfig.SetCaptureDir(ShortString(dir.Path("capture")));
    door.nodeConfig.SetBarForeground(15);
    door.nodeConfig.SetBarBackground(1);
    door.nodeConfig.SetBarAlertForeground(14);
    door.dropFile.SetUserName("Joe Caller");
    door.dropFile.SetSecondsLeft(3600);
    door.dropFile.SetPageLength(24);
    door.dropFile.SetLocalMode(false);
    door.dropFile.SetStatusBarOn(false);
    ConsoleSetWindow(1, 1, 80, 25);
    ConsoleSetAttr(0x07);
    pc->SetTime(10, 0, 0);
    door.startStamp = door.lastKeyStamp = door.refreshStamp = pc->Ticks();
  }

  // The bar drawn and the window below it, as start-up leaves them.
  void ShowStatusBar() {
    door.dropFile.SetStatusBarOn(true);
    ConsoleSetWindow(1, 3, 80, door.screenRows);
    door.cursorColumn = 1;
    door.cursorRow = 3;
    DrawStatusBar(barMode::Paint);
    DrawStatusBar(barMode::Whole);
  }

  std::string DropFileWritten() const { return dir.Read("data/KVDOOR.1"); }

  static std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
  }

  HaltTrap haltTrap;
  ScratchDir dir;
  FakePort port{&door.port};
  std::optional<ManualMachine> holder;
  ManualMachine* pc = nullptr;
  ExitProcedure savedExit = nullptr;
};
