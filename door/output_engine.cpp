#include "door/output_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comm/port_layer.h"
#include "door/ansi_emulator.h"
#include "door/colour_codes.h"
#include "door/door_state.h"
#include "door/prompts.h"
#include "door/status_bar.h"
#include "door/text_ops.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "video/video_unit.h"

namespace {

namespace control {
constexpr std::uint8_t Pause = 1;  // Ctrl-A in coded text
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CarriageReturn = 13;
}  // namespace control

namespace int10 {
constexpr std::uint8_t SetCursorShape = 0x01;
constexpr std::uint8_t SetCursorPosition = 0x02;
constexpr std::uint8_t CursorOffStart = 0x20;  // bit 5 of CH: no cursor
constexpr std::uint8_t CursorOnStart = 0x06;   // scan lines 6 to 7: underline
constexpr std::uint8_t CursorOnEnd = 0x07;
}  // namespace int10

constexpr std::size_t kColourCodeLength = 4;
constexpr std::string_view kClearScreen = "@CLS@";
constexpr std::string_view kAnsiClearScreen = "\x1b[2J";
constexpr std::string_view kAnsiReset = "\x1b[0m";

// One byte to the caller: a backspace goes out as three bytes, to erase the
// character on the caller's screen, not only step back.
void SendByte(std::uint8_t c) {
  if (c == control::Backspace) {
    PortSend(door.port, control::Backspace);
    PortSend(door.port, ' ');
    PortSend(door.port, control::Backspace);
  } else {
    PortSend(door.port, c);
  }
}

// Transmit buffer room the bytes take, a backspace's three included.
std::size_t RoomFor(std::string_view bytes) {
  return bytes.size() + 2 * static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\b'));
}

// The bytes to the caller and the capture file; SendToCaller's work, on a
// view so that the engine's one-character writes build no text.
void SendBytes(std::string_view bytes) {
  if (!door.dropFile.LocalMode()) {
    if (bytes.size() > 1 && PortOutputFree(door.port) >= RoomFor(bytes)) {
      // Room for all of it: only the interrupt side changes the room, and it
      // only adds to it, so a look before each byte would find room too.
      for (char ch : bytes) SendByte(static_cast<std::uint8_t>(ch));
    } else {
      for (char ch : bytes) {
        const std::uint8_t c = static_cast<std::uint8_t>(ch);
        // Room for all three bytes of a backspace, or the caller's screen
        // keeps part of what was erased.
        const std::uint16_t needed = c == control::Backspace ? 3 : 1;
        if (PortOutputFree(door.port) < needed) PortDrain(door.port, kDrainTicks);
        SendByte(c);
      }
    }
  }
  if (door.dropFile.CaptureOn()) IoCheck(WriteText(door.captureFile, bytes), "writing", door.captureFile.name);
}

// printedLength is a byte: a nested pause prompt can push it past 255, and
// it wraps then as the field always has.
void CountPrinted(std::size_t n) { door.printedLength = static_cast<std::uint8_t>(door.printedLength + n); }

void ConsoleLineBreak() { ConsoleWriteLine(); }

// A colour code whose four characters start at `at`. Only an ANSI caller
// gets anything, and only then does the local colour change.
void ApplyColourCode(const ShortString& text, std::size_t at) {
  if (!IsAnsiCaller()) return;
  std::uint8_t background = text[at + 2];
  std::uint8_t foreground = text[at + 3];
  ColourDigit digit;
  bool sameBackground = door.lastBackground.Length() == 1 && door.lastBackground[0] == background;
  if (!sameBackground && BackgroundDigit(background, digit)) {
    door.lastBackground = ShortString(static_cast<char>(background));
    SendBytes(digit.ansi);
    ConsoleSetBackground(digit.colour);
  }
  if (ForegroundDigit(foreground, digit)) {
    ConsoleSetForeground(digit.colour);
    SendBytes(digit.ansi);
    // After a bright colour the next code sends its background again, even
    // the same one: callers' screens have always been coloured that way.
    if (foreground >= 'A') door.lastBackground = " ";
  }
}

// The "@" at `at`, every character after it up to and including the next
// "@" or space, or to the end of the text.
ShortString CollectAtWord(const ShortString& text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.Length()) {
    std::uint8_t c = text[end++];
    if (c == '@' || c == ' ') break;
  }
  return text.Sub(at, end - at);
}

// A parameter (":A..." or ":B...") is cut off and the word closed again, so
// "@CLS:A5@" still clears the screen.
ShortString StripAtWordParameter(const ShortString& word) {
  if (word.Find(":A") == ShortString::npos && word.Find(":B") == ShortString::npos) return word;
  return word.Sub(0, word.Find(":")) + "@";
}

void ClearScreen() {
  ClearDoorWindow();
  SendBytes(kAnsiClearScreen);
}

// After a character of the local echo: past column 80 the engine cursor
// goes on at the next row, and below the last row it stays on the last.
void WrapEngineCursor() {
  if (door.cursorColumn > kScreenColumns) {
    door.cursorColumn = 1;
    ++door.cursorRow;
    ConsoleLineBreak();
  }
  if (door.cursorRow > door.screenRows) {
    door.cursorRow = door.screenRows;
    door.cursorColumn = 1;
    ConsoleLineBreak();
  }
}

// One character of the local echo at the engine cursor.
void EchoChar(std::uint8_t c) {
  switch (c) {
    case control::LineFeed:
      break;
    case control::CarriageReturn:
      ++door.cursorRow;
      door.cursorColumn = 1;
      break;
    case control::Backspace:
      // In column 1 the blank goes into column 1: there is no cell to the left.
      if (door.cursorColumn > 1) --door.cursorColumn;
      PutVideoText(" ", door.cursorRow, door.cursorColumn, ConsoleAttr());
      break;
    default: {
      char glyph = static_cast<char>(c);
      PutVideoText(std::string_view(&glyph, 1), door.cursorRow, door.cursorColumn, ConsoleAttr());
      ++door.cursorColumn;
    }
  }
  WrapEngineCursor();
}

// How many of the leading bytes are glyphs (no LF, CR or BS) that fit on
// the engine cursor's row, from a cursor that is on the screen; 0 otherwise.
std::size_t GlyphsOnRow(std::string_view bytes) {
  if (door.cursorColumn < 1 || door.cursorColumn > kScreenColumns || door.cursorRow > door.screenRows) return 0;
  const std::size_t room = kScreenColumns + 1u - door.cursorColumn;
  std::size_t n = 0;
  while (n < bytes.size() && n < room) {
    const auto c = static_cast<std::uint8_t>(bytes[n]);
    if (c == control::LineFeed || c == control::CarriageReturn || c == control::Backspace) break;
    ++n;
  }
  return n;
}

// The local echo of each byte in turn. Glyphs that stay on one row go into
// video memory as one piece, cell by cell as one at a time would: the
// cursor moves on only past the row's end, after the last of them.
void EchoText(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t glyphs = GlyphsOnRow(bytes);
    if (glyphs < 2) {
      EchoChar(static_cast<std::uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    PutVideoText(bytes.substr(0, glyphs), door.cursorRow, door.cursorColumn, ConsoleAttr());
    door.cursorColumn = static_cast<std::uint8_t>(door.cursorColumn + glyphs);
    WrapEngineCursor();
    bytes.remove_prefix(glyphs);
  }
}

void PlainBytes(std::string_view bytes) {
  SendBytes(bytes);
  EchoText(bytes);
}

// Ordinary characters of coded text, each sent and then echoed in turn.
// Where nothing can come between two of them, no wait for room in the
// transmit buffer and no write to a capture file that may fail and end the
// program, they are sent and echoed as one piece: the same bytes and cells.
void PlainRun(std::string_view run) {
  if (run.size() > 1 && !door.dropFile.CaptureOn() &&
      (door.dropFile.LocalMode() || PortOutputFree(door.port) >= RoomFor(run))) {
    PlainBytes(run);
    return;
  }
  for (std::size_t k = 0; k < run.size(); ++k) PlainBytes(run.substr(k, 1));
}

// Whether text[i] is an ordinary character of coded text: no pause byte,
// and no "@" that begins a colour code or an @-word.
bool IsPlainAt(const ShortString& text, std::size_t i) {
  const std::uint8_t c = text[i];
  return c != control::Pause && (c != '@' || i + 1 == text.Length());
}

}  // namespace

void WriteCoded(const ShortString& text) {
  HideCursor();
  door.printedLength = 0;
  std::size_t i = 0;
  const std::size_t length = text.Length();
  while (i < length) {
    std::uint8_t c = text[i];
    bool atWordStart = c == '@' && i + 1 < length;
    if (atWordStart && (text[i + 1] == 'X' || text[i + 1] == 'x')) {
      // A code cut short by the end of the text is dropped: what is there is
      // consumed and nothing is sent or changed.
      if (i + kColourCodeLength <= length) ApplyColourCode(text, i);
      i += kColourCodeLength;
    } else if (atWordStart) {
      ShortString raw = CollectAtWord(text, i);
      i += raw.Length();
      ShortString word = StripAtWordParameter(UpperCase(raw));
      if (word == kClearScreen) {
        ClearScreen();
      } else {
        CountPrinted(word.Length());
        WritePlain(word);
      }
    } else if (c == control::Pause) {
      ShowCursor();
      PauseForKey();
      HideCursor();
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < length && IsPlainAt(text, end)) ++end;
      PlainRun(text.View().substr(i, end - i));
      CountPrinted(end - i);
      i = end;
    }
  }
  PlaceCursor(door.cursorColumn, door.cursorRow);
  ShowCursor();
}

void WritePlain(const ShortString& text) { PlainBytes(text.View()); }

void SendToCaller(const ShortString& text) { SendBytes(text.View()); }

void ResetCallerColour() {
  if (IsAnsiCaller()) SendBytes(kAnsiReset);
}

void FinishSending() {
  if (!door.dropFile.LocalMode()) PortDrain(door.port, kDrainTicks);
}

void WriteAnsi(const ShortString& text) {
  SendToCaller(text);
  for (std::size_t i = 0; i < text.Length(); ++i) EmulateAnsiChar(text[i]);
  door.cursorColumn = ConsoleColumn();
  door.cursorRow = static_cast<std::uint8_t>(ConsoleRow() + WindowTop() - 1);
}

void WriteAnsiLine(const ShortString& text) { WriteAnsi(text + "\r\n"); }

void HideCursor() {
  BiosRegisters regs;
  regs.SetAh(int10::SetCursorShape);
  regs.SetCh(int10::CursorOffStart);
  regs.SetCl(0);
  Int10h(regs);
}

void ShowCursor() {
  BiosRegisters regs;
  regs.SetAh(int10::SetCursorShape);
  regs.SetCh(int10::CursorOnStart);
  regs.SetCl(int10::CursorOnEnd);
  Int10h(regs);
}

void PlaceCursor(std::uint8_t column, std::uint8_t row) {
  BiosRegisters regs;
  regs.SetAh(int10::SetCursorPosition);
  regs.SetBh(0);
  regs.SetDh(static_cast<std::uint8_t>(row - 1));
  regs.SetDl(static_cast<std::uint8_t>(column - 1));
  Int10h(regs);
}
