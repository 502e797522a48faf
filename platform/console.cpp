/*
 * Writes text into a window of video memory. The window bounds and the attribute are kept in one
 * shared state, while the cursor position lives in the video hardware and is read back when
 * needed. Calls reach the machine through Current(), which resets the state when the machine has
 * changed. Text takes one path: WriteAll reads the cursor, Put places each byte and moves a local
 * position, LineFeed scrolls at the bottom, and the cursor is stored once at the end.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"
#include "platform/startup.h"

namespace {
namespace control {
constexpr std::uint8_t Bell = 7;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CarriageReturn = 13;
}  // namespace control

namespace attr {
constexpr std::uint8_t Foreground = 0x0F;
constexpr std::uint8_t Bright = 0x08;
constexpr std::uint8_t Background = 0x70;
constexpr std::uint8_t Blink = 0x80;
constexpr std::uint8_t Normal = 0x07;  // light grey on black
}  // namespace attr

constexpr std::uint8_t kBlank = 0x20;
constexpr int kColumns = TextVideoRam::kColumns;

// The window and attribute belong to the run on one machine; a new machine
// (the next test) starts with a fresh console.
struct ConsoleState {
  std::uint64_t machineSerial = 0;
  int left = 1, top = 1, right = kColumns, bottom = 25;  // absolute, 1-based
  std::uint8_t attribute = attr::Normal;
};
ConsoleState console;

void Initialise(Machine& machine) {
  console = ConsoleState{};
  console.machineSerial = machine.Serial();
  console.bottom = machine.Video().Rows();
}

// Callers that need only the state still call this and drop the result, for the reset it may do.
Machine& Current() {
  Machine& machine = CurrentMachine();
  if (console.machineSerial != machine.Serial()) Initialise(machine);
  return machine;
}

// The cursor in absolute 1-based terms. The console works from the hardware
// cursor; one that something else put outside the window is taken as the
// nearest cell inside it, so the console never writes outside its window.
struct Position {
  int column, row;
};

// A hardware column of 79 is column 80 here; in a window of columns 10 to 40 it becomes 40.
Position CursorInWindow(TextVideoRam& video) {
  return {std::clamp(video.CursorColumn() + 1, console.left, console.right),
          std::clamp(video.CursorRow() + 1, console.top, console.bottom)};
}

void PlaceCursor(TextVideoRam& video, Position p) { video.SetCursor(p.row - 1, p.column - 1); }

std::uint16_t BlankCell() { return static_cast<std::uint16_t>(console.attribute << 8 | kBlank); }

TextVideoRam::Area Window() { return {console.top - 1, console.left - 1, console.bottom - 1, console.right - 1}; }

void FillRow(TextVideoRam& video, int row, int fromColumn) {
  video.Fill({row - 1, fromColumn - 1, row - 1, console.right - 1}, BlankCell());
}

// The column stays as it is; on the bottom row the window's content moves up and the row number
// stays.
void LineFeed(TextVideoRam& video, Position& p) {
  if (p.row < console.bottom) {
    ++p.row;
  } else {
    video.ScrollUp(Window(), 1, BlankCell());
  }
}

// One character at `p`, which it moves on. The hardware cursor follows
// once the whole text is written: nothing can look at it in between.
void Put(TextVideoRam& video, Position& p, std::uint8_t c) {
  switch (c) {
    case control::CarriageReturn:
      p.column = console.left;
      break;
    case control::LineFeed:
      LineFeed(video, p);
      break;
    case control::Backspace:
      // Moves without erasing, and stops at the left edge rather than going back to the row above.
      if (p.column > console.left) --p.column;
      break;
    case control::Bell:
      video.RingBell();
      break;
    default:
      video.SetCell(p.row - 1, p.column - 1, static_cast<std::uint16_t>(console.attribute << 8 | c));
      // The wrap happens at once, not at the next character, so filling the window's bottom right
      // cell already scrolls it.
      if (++p.column > console.right) {
        p.column = console.left;
        LineFeed(video, p);
      }
  }
}

void WriteAll(std::string_view text) {
  ServicePendingSignal();
  Machine& machine = Current();
  machine.NoteActivity();
  // Empty text still serves a pending signal and counts as activity, but leaves the cursor alone,
  // even one outside the window.
  if (text.empty()) return;
  TextVideoRam& video = machine.Video();
  Position p = CursorInWindow(video);
  for (char c : text) Put(video, p, static_cast<std::uint8_t>(c));
  PlaceCursor(video, p);
}
}  // namespace

void ConsoleInit() { Initialise(CurrentMachine()); }

void ConsoleSetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
  Machine& machine = Current();
  // Checked before anything is stored, so a refused window changes neither bounds nor cursor. A
  // single cell, left equal to right and top to bottom, is accepted.
  if (left < 1 || left > right || right > kColumns || top < 1 || top > bottom || bottom > machine.Video().Rows()) {
    return;
  }
  console.left = left;
  console.top = top;
  console.right = right;
  console.bottom = bottom;
  PlaceCursor(machine.Video(), {console.left, console.top});
  machine.NoteActivity();
}

void ConsoleClearWindow() {
  Machine& machine = Current();
  TextVideoRam& video = machine.Video();
  video.Fill(Window(), BlankCell());
  PlaceCursor(video, {console.left, console.top});
  machine.NoteActivity();
}

void ConsoleClearToEol() {
  Machine& machine = Current();
  TextVideoRam& video = machine.Video();
  const Position p = CursorInWindow(video);
  FillRow(video, p.row, p.column);
  machine.NoteActivity();
}

void ConsoleGoTo(std::uint8_t column, std::uint8_t row) {
  Machine& machine = Current();
  // With left 10 and right 40, column 31 gives 40 and is taken; 32 gives 41 and is ignored.
  const int absoluteColumn = console.left + column - 1;
  const int absoluteRow = console.top + row - 1;
  if (column < 1 || row < 1 || absoluteColumn > console.right || absoluteRow > console.bottom) return;
  PlaceCursor(machine.Video(), {absoluteColumn, absoluteRow});
  machine.NoteActivity();
}

std::uint8_t ConsoleColumn() {
  return static_cast<std::uint8_t>(CursorInWindow(Current().Video()).column - console.left + 1);
}

std::uint8_t ConsoleRow() { return static_cast<std::uint8_t>(CursorInWindow(Current().Video()).row - console.top + 1); }

std::uint8_t ConsoleLastRow() {
  Current();
  return static_cast<std::uint8_t>(console.bottom);
}

std::uint8_t ConsoleScreenRows() { return static_cast<std::uint8_t>(Current().Video().Rows()); }

void ConsoleWriteChar(std::uint8_t c) {
  const char ch = static_cast<char>(c);
  WriteAll(std::string_view(&ch, 1));
}

void ConsoleWrite(std::string_view text) { WriteAll(text); }
void ConsoleWrite(const ShortString& text) { WriteAll(text.View()); }
void ConsoleWrite(const char* text) { WriteAll(text); }

// Text that exactly fills a row has already wrapped, so the CR LF then leaves a blank row: 80
// characters from column 1 of an 80-column window do this.
void ConsoleWriteLine(std::string_view text) {
  WriteAll(text);
  WriteAll("\r\n");
}

void ConsoleWriteLine(const ShortString& text) { ConsoleWriteLine(text.View()); }
// The explicit string_view picks the other overload; passing the pointer itself would call this
// function again without end.
void ConsoleWriteLine(const char* text) { ConsoleWriteLine(std::string_view(text)); }

std::uint8_t ConsoleAttr() {
  Current();
  return console.attribute;
}

void ConsoleSetAttr(std::uint8_t attribute) {
  Current();
  console.attribute = attribute;
}

void ConsoleSetForeground(std::uint8_t colour) {
  Current();
  // Colours 16-31 (and 128 up) are the blinking forms.
  const bool blink = (colour & 0x10) || (colour & attr::Blink);
  // Attribute 1Fh with colour 20 (14h): background 10h, foreground 04h and blink 80h give 94h.
  console.attribute = static_cast<std::uint8_t>((console.attribute & attr::Background) | (colour & attr::Foreground) |
                                                (blink ? attr::Blink : 0));
}

void ConsoleSetBackground(std::uint8_t colour) {
  Current();
  // Masking to three bits keeps colour bit 3 out of the blink bit: 87h with colour 9 gives 97h.
  console.attribute = static_cast<std::uint8_t>((console.attribute & (attr::Blink | attr::Foreground)) |
                                                ((colour & 0x07) << 4));
}

void ConsoleSetBright(bool on) {
  Current();
  console.attribute = on ? (console.attribute | attr::Bright) : (console.attribute & ~attr::Bright);
}

void ConsoleSetBlink(bool on) {
  Current();
  // Only bit 7 changes, so the colours survive: 17h becomes 97h and back.
  console.attribute = on ? (console.attribute | attr::Blink) : (console.attribute & ~attr::Blink);
}
