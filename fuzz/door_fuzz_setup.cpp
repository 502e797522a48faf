/*
 * Puts one process-wide emulated machine, fake port and door state into the same starting
 * condition for each input, then reads the screen back. Start must run before each input, since
 * the machine and port live on between them. BarRowsUntouched compares the bar's cells with the
 * paint Start laid down, and Snapshot turns the visible state into bytes that two runs can
 * compare.
 */
#include "fuzz/door_fuzz_setup.h"

#include <filesystem>

#include "door/node_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"
#include "platform/memory.h"

namespace {

// Attribute 0x1E in the high byte, the character in the low one. A write of this very cell would
// go unnoticed.
constexpr std::uint16_t kPaint = 0x1E00 | '#';

std::uint16_t CellOffset(int column, int row) {
  return static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2);
}

}  // namespace

FuzzDoor& FuzzDoor::Get() {
  static FuzzDoor instance;
  return instance;
}

FuzzDoor::FuzzDoor() {
  TrapHaltForever();
  MachineConfig config;
  config.idleAdvancesClock = true;
  pc_.emplace(config);
  port_.emplace(&door.port);
}

void FuzzDoor::Start(const DoorStart& start) {
  ResetDoorState();
  door.port = start.local ? nullptr : &port_->Record();
  // The port outlives each input, so bytes the last one left unread are drained here.
  std::uint8_t c = 0;
  while (port_->PendingReceive() > 0) PortReceive(&port_->Record(), c);
  port_->ClearSent();
  port_->SetCarrier(true);

  // A fixed time of day comes before the stamps are taken, so runs of the same input start from
  // the same clock.
  pc_->SetTime(10, 0, 0);
  startTicks_ = pc_->Ticks();
  door.nodeNumber = 1;
  door.screenRows = 25;
  door.terminalMode = start.ascii ? "ASC" : "ANS";
  door.dropFile.SetLocalMode(start.local);
  door.dropFile.SetSecondsLeft(3600);
  door.dropFile.SetStatusBarOn(start.statusBar);
  door.nodeConfig.SetLocalColourOff(start.colourOff);
  // Where an end of the door's own writes the drop file back.
  door.nodeConfig.SetDataDir(ShortString(FuzzDir()));
  // With all three stamps at the current tick no time has elapsed yet, and SecondsLeft starts at
  // the full 3600.
  door.startStamp = door.lastKeyStamp = door.refreshStamp = pc_->Ticks();

  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) MemWrite16(kColourTextSegment, CellOffset(column, row), kPaint);
  }
  ConsoleSetWindow(1, start.statusBar ? 3 : 1, 80, 25);
  // Counted from the window's top, while door.cursorRow below is a screen row: both mean row 3
  // with the bar on.
  ConsoleGoTo(1, 1);
  ConsoleSetAttr(0x07);
  door.cursorColumn = 1;
  door.cursorRow = start.statusBar ? 3 : 1;
}

bool FuzzDoor::BarRowsUntouched() {
  for (int row = 1; row <= 2; ++row) {
    for (int column = 1; column <= 80; ++column) {
      std::uint16_t cell = 0;
      if (!MemRead16(kColourTextSegment, CellOffset(column, row), cell) || cell != kPaint) return false;
    }
  }
  return true;
}

std::string FuzzDoor::Snapshot() {
  std::string s;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      s += static_cast<char>(pc_->CharAt(column, row));
      s += static_cast<char>(pc_->AttrAt(column, row));
    }
  }
  // The cells fill bytes 0 to 3999, so a difference at byte 4000 is the console's column. The
  // parameter text can vary in length and therefore comes last.
  for (std::uint8_t b : {ConsoleColumn(), ConsoleRow(), ConsoleAttr(), door.cursorColumn, door.cursorRow,
                         door.ansiState, door.savedColumn, door.savedRow}) {
    s += static_cast<char>(b);
  }
  s += door.ansiParams.Str();
  return s;
}
