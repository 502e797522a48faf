#include "door/ansi_emulator.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "door/door_state.h"
#include "door/status_bar.h"
#include "platform/console.h"

namespace {

namespace ansiState {
constexpr std::uint8_t Text = 0;
constexpr std::uint8_t Escape = 1;    // ESC seen
constexpr std::uint8_t Sequence = 2;  // inside ESC [
}  // namespace ansiState

namespace control {
constexpr std::uint8_t FormFeed = 12;
constexpr std::uint8_t Escape = 27;
}  // namespace control

namespace attr {
constexpr std::uint8_t Normal = 0x07;
constexpr std::uint8_t Bright = 0x08;
constexpr std::uint8_t Blink = 0x80;
constexpr std::uint8_t ForegroundColour = 0x07;  // bits 0-2, without bright
constexpr std::uint8_t Background = 0x70;
}  // namespace attr

// Callers' screens are 80 by 25 whatever the local screen holds.
constexpr int kAnsiRows = 25;
constexpr int kAnsiColumns = 80;
constexpr std::size_t kMaxParamChars = 10;

// ANSI numbers colours red-first, the PC blue-first.
constexpr std::array<std::uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The cursor commands count with the low byte; 0 means 1.
int NextCount() {
  int n = static_cast<std::uint8_t>(TakeAnsiParam());
  return n == 0 ? 1 : n;
}

void CursorPosition() {
  int row = std::min(NextCount(), kAnsiRows);
  int column = std::min(NextCount(), kAnsiColumns);
  ConsoleGoTo(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

// Up and back stop at 1, down and forward at the fixed limits; the other
// coordinate stays as it is, beyond 25 too on a taller screen.
void CursorUp() { ConsoleGoTo(ConsoleColumn(), static_cast<std::uint8_t>(std::max(ConsoleRow() - NextCount(), 1))); }

void CursorDown() {
  ConsoleGoTo(ConsoleColumn(), static_cast<std::uint8_t>(std::min(ConsoleRow() + NextCount(), kAnsiRows)));
}

void CursorForward() {
  ConsoleGoTo(static_cast<std::uint8_t>(std::min(ConsoleColumn() + NextCount(), kAnsiColumns)), ConsoleRow());
}

void CursorBack() { ConsoleGoTo(static_cast<std::uint8_t>(std::max(ConsoleColumn() - NextCount(), 1)), ConsoleRow()); }

void EraseInDisplay() {
  while (!door.ansiParams.Empty()) {
    if (TakeAnsiParam() == 2) ClearDoorWindow();
  }
}

void ApplyRendition(std::uint8_t parameter) {
  std::uint8_t a = ConsoleAttr();
  if (parameter == 0) {
    a = attr::Normal;
  } else if (parameter == 1) {
    a |= attr::Bright;
  } else if (parameter == 5) {
    a |= attr::Blink;
  } else if (parameter == 7) {
    a &= static_cast<std::uint8_t>(~attr::Bright);
    std::uint8_t foreground = a & attr::ForegroundColour;
    std::uint8_t background = (a & attr::Background) >> 4;
    a = static_cast<std::uint8_t>((a & attr::Blink) | (foreground << 4) | background);
  } else if (parameter >= 30 && parameter <= 37) {
    a = static_cast<std::uint8_t>((a & ~attr::ForegroundColour) | kAnsiToPc[parameter - 30]);
  } else if (parameter >= 40 && parameter <= 47) {
    a = static_cast<std::uint8_t>((a & ~attr::Background) | (kAnsiToPc[parameter - 40] << 4));
  } else {
    return;
  }
  ConsoleSetAttr(a);
}

void SelectRendition() {
  if (door.nodeConfig.LocalColourOff()) return;
  while (!door.ansiParams.Empty()) ApplyRendition(static_cast<std::uint8_t>(TakeAnsiParam()));
}

void SaveCursor() {
  door.savedColumn = ConsoleColumn();
  door.savedRow = ConsoleRow();
}

// Before any save this goes to (0, 0), which the console refuses.
void RestoreCursor() { ConsoleGoTo(door.savedColumn, door.savedRow); }

// Carries out a known command; false for any other final byte.
bool RunCommand(std::uint8_t letter) {
  switch (letter) {
    case 'H':
    case 'f':
      CursorPosition();
      break;
    case 'A':
      CursorUp();
      break;
    case 'B':
      CursorDown();
      break;
    case 'C':
      CursorForward();
      break;
    case 'D':
      CursorBack();
      break;
    case 'J':
      EraseInDisplay();
      break;
    case 'K':
      ConsoleClearToEol();
      break;
    case 'm':
      SelectRendition();
      break;
    case 's':
      SaveCursor();
      break;
    case 'u':
      RestoreCursor();
      break;
    default:
      return false;
  }
  return true;
}

void SequenceChar(std::uint8_t c) {
  if ((c >= '0' && c <= '9') || c == ';') {
    if (door.ansiParams.Length() < kMaxParamChars) door.ansiParams += static_cast<char>(c);
    return;
  }
  RunCommand(c);  // an unknown final byte is dropped with the sequence
  door.ansiParams.Clear();
  door.ansiState = ansiState::Text;
}

}  // namespace

void EmulateAnsiChar(std::uint8_t c) {
  switch (door.ansiState) {
    case ansiState::Text:
      if (c == control::Escape) {
        door.ansiState = ansiState::Escape;
      } else if (c == control::FormFeed) {
        ClearDoorWindow();
      } else {
        ConsoleWriteChar(c);
      }
      break;
    case ansiState::Escape:
      // Only ESC [ is known; anything else after ESC is swallowed.
      if (c == '[') {
        door.ansiParams.Clear();
        door.ansiState = ansiState::Sequence;
      } else {
        door.ansiState = ansiState::Text;
      }
      break;
    default:
      SequenceChar(c);
      break;
  }
}

std::uint16_t TakeAnsiParam() {
  // Digits up to the first character that is not one; a number longer than
  // 16 bits keeps its low 16 bits, as a 16-bit register would.
  ShortString& params = door.ansiParams;
  std::size_t stop = 0;
  std::uint16_t value = 0;
  while (stop < params.Length() && params[stop] >= '0' && params[stop] <= '9') {
    value = static_cast<std::uint16_t>(value * 10 + (params[stop] - '0'));
    ++stop;
  }
  if (stop == params.Length()) {
    params.Clear();
  } else {
    // The number and the character that ended it (normally ";") go.
    params = params.Sub(stop + 1);
  }
  return value;
}
