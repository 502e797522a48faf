#pragma once
// A manual-mode machine for tests: no thread, a fake clock, keys typed by
// the test, and the screen read back as cells and text. It installs itself
// as the current machine and starts the console, so the platform face and
// everything above it talk to it from the first line of a test.
//
// Columns and rows are 1-based here, as the system counts them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"

class ManualMachine {
 public:
  explicit ManualMachine(MachineConfig config = {});
  ~ManualMachine();
  ManualMachine(const ManualMachine&) = delete;
  ManualMachine& operator=(const ManualMachine&) = delete;

  Machine& machine() { return machine_; }

  // Keys: characters as typed, extended keys by scan code (0 then the scan
  // code at ReadKey).
  void TypeChar(std::uint8_t c);
  void TypeText(std::string_view text);
  void TypeExtended(std::uint8_t scanCode);

  // The fake clock.
  void SetTime(int hours, int minutes, int seconds, int micros = 0);
  void SetTimeMicros(std::int64_t microsSinceMidnight);
  void AdvanceTicks(std::uint32_t ticks);
  std::uint32_t Ticks();

  // Pump the devices and deliver pending interrupts.
  void Step(int times = 1);

  // The screen.
  int Rows();
  std::uint8_t CharAt(int column, int row);
  std::uint8_t AttrAt(int column, int row);
  // The 80 characters of a row; RowText drops trailing blanks.
  std::string RowCells(int row);
  std::string RowText(int row);
  // Rows first..last (all rows by default), each trimmed, joined by '\n',
  // trailing empty rows dropped.
  std::string ScreenText(int first = 1, int last = 0);
  // The hardware cursor.
  int CursorColumn();
  int CursorRow();
  bool CursorVisible();
  std::uint32_t Bells();

 private:
  Machine machine_;
};
