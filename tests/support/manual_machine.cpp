/*
 * Wraps a Machine that runs without its own thread, so a test decides when anything happens. Keys
 * go into the machine's keyboard buffer, time is set or advanced by hand, and Step runs the
 * devices. The screen readers build on each other: ScreenText joins RowText, which trims RowCells,
 * which collects CharAt.
 */
#include "tests/support/manual_machine.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/text_video_ram.h"

namespace {
MachineConfig Manual(MachineConfig config) {
  // Overrides whatever the test's config says, before the machine is constructed from it.
  config.threaded = false;
  return config;
}
}  // namespace

ManualMachine::ManualMachine(MachineConfig config) : machine_(Manual(std::move(config))) {
  // ConsoleInit works on the current machine, so it is skipped when that is a different one.
  if (Machine::Current() != &machine_) {
    ADD_FAILURE() << "another machine is still installed; the platform face would not reach this one";
    return;
  }
  ConsoleInit();
}

ManualMachine::~ManualMachine() = default;

void ManualMachine::TypeChar(std::uint8_t c) { machine_.Keyboard().PushChar(c); }

void ManualMachine::TypeText(std::string_view text) {
  for (char c : text) TypeChar(static_cast<std::uint8_t>(c));
}

void ManualMachine::TypeExtended(std::uint8_t scanCode) { machine_.Keyboard().PushExtended(scanCode); }

void ManualMachine::SetTime(int hours, int minutes, int seconds, int micros) {
  // 1:02:03 becomes ((1 * 60 + 2) * 60 + 3) = 3723 seconds, or 3,723,000,000 microseconds. That
  // exceeds a 32-bit int, hence the 64-bit arithmetic from the first product on.
  SetTimeMicros(((hours * 60LL + minutes) * 60LL + seconds) * 1'000'000LL + micros);
}

void ManualMachine::SetTimeMicros(std::int64_t microsSinceMidnight) { machine_.SetFakeTime(microsSinceMidnight); }

void ManualMachine::AdvanceTicks(std::uint32_t ticks) { machine_.AdvanceTicks(ticks); }

std::uint32_t ManualMachine::Ticks() { return machine_.TickCount(); }

void ManualMachine::Step(int times) {
  for (int i = 0; i < times; ++i) machine_.Step();
}

int ManualMachine::Rows() { return machine_.Video().Rows(); }

std::uint8_t ManualMachine::CharAt(int column, int row) {
  // A cell holds the character in its low byte and the attribute in its high byte: 0x1F41 is 'A'
  // with attribute 0x1F. The video memory counts from 0, hence the subtractions.
  return static_cast<std::uint8_t>(machine_.Video().Cell(row - 1, column - 1));
}

std::uint8_t ManualMachine::AttrAt(int column, int row) {
  return static_cast<std::uint8_t>(machine_.Video().Cell(row - 1, column - 1) >> 8);
}

std::string ManualMachine::RowCells(int row) {
  std::string text;
  for (int column = 1; column <= TextVideoRam::kColumns; ++column) text += static_cast<char>(CharAt(column, row));
  return text;
}

std::string ManualMachine::RowText(int row) {
  std::string text = RowCells(row);
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string ManualMachine::ScreenText(int first, int last) {
  // Zero, a negative number or a row past the bottom all mean the last row.
  if (last <= 0 || last > Rows()) last = Rows();
  std::string text;
  for (int row = first; row <= last; ++row) {
    if (row > first) text += '\n';
    text += RowText(row);
  }
  // Only newlines at the end are cut, so empty rows between text keep their place and line numbers
  // still match.
  const std::size_t end = text.find_last_not_of('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

int ManualMachine::CursorColumn() { return machine_.Video().CursorColumn() + 1; }
int ManualMachine::CursorRow() { return machine_.Video().CursorRow() + 1; }
bool ManualMachine::CursorVisible() { return machine_.Video().CursorVisible(); }
std::uint32_t ManualMachine::Bells() { return machine_.Video().BellCount(); }
