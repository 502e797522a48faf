#pragma once
// A door on a manual machine with a fake port: 25 rows, whole-screen window,
// light grey, no status bar, ANSI caller, engine cursor at the top left.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/door_state.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "tests/support/fake_port.h"
#include "tests/support/manual_machine.h"

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorState();
    door.port = &port.Record();
    door.screenRows = 25;
    door.terminalMode = "ANS";
    ConsoleSetWindow(1, 1, 80, 25);
    ConsoleSetAttr(0x07);
  }

  // The door window below a shown status bar, as start-up leaves it.
  void ShowStatusBar() {
    door.dropFile.SetStatusBarOn(true);
    ConsoleSetWindow(1, 3, 80, 25);
    door.cursorColumn = 1;
    door.cursorRow = 3;
  }

  // Every cell of rows first..last holds the row's letter ('a' for row 1).
  void PaintRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_TRUE(MemWriteCell(column, row, static_cast<std::uint8_t>('a' + (row - 1) % 26), 0x1E));
      }
    }
  }

  static bool MemWriteCell(int column, int row, std::uint8_t c, std::uint8_t attribute) {
    return MemWrite16(kColourTextSegment, static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2),
                      static_cast<std::uint16_t>(attribute << 8 | c));
  }
  static std::string Painted(int row) { return std::string(80, static_cast<char>('a' + (row - 1) % 26)); }

  ManualMachine pc;
  FakePort port{&door.port};
};

