#pragma once
// The sysop's two-row status bar, written straight into video memory, and
// the door's window below it.

#include <cstdint>

#include "platform/short_string.h"

// What DrawStatusBar draws; any other mode draws nothing.
namespace barMode {
constexpr std::uint8_t Whole = 1;          // every field
constexpr std::uint8_t Names = 2;          // the caller's name and info
constexpr std::uint8_t TimeAndMemory = 3;  // minutes left (with a caller) and free memory
constexpr std::uint8_t Paint = 4;          // both rows blank in the bar's colours
constexpr std::uint8_t Flags = 5;          // the flag letters
constexpr std::uint8_t Erase = 6;          // both rows black
}  // namespace barMode

// The bar takes the top two screen rows; while it is on, the door's window
// starts below it.
constexpr std::uint8_t kBarRows = 2;
constexpr std::uint8_t kFirstRowBelowBar = kBarRows + 1;
constexpr std::uint8_t kScreenColumns = 80;

// Draws the fields `mode` names from door.dropFile and the clocks, in the
// node's bar colours, into the top two rows of video memory; the console's
// window and cursor and the caller see nothing of it.
void DrawStatusBar(std::uint8_t mode);
// Text at a 1-based screen column and row, straight into video memory.
void WriteStatusText(std::uint8_t column, std::uint8_t row, const ShortString& text,
                     std::uint8_t foreground, std::uint8_t background);
// The text cut to `width` (at most 50), blanks added after it or before it.
ShortString PadRight(const ShortString& text, std::uint8_t width);
ShortString PadLeft(const ShortString& text, std::uint8_t width);

// The screen row the door's window starts at: kFirstRowBelowBar while the
// bar is on, else 1.
std::uint8_t WindowTop();
// Sets the console's window to the door's (WindowTop() to door.screenRows,
// all 80 columns); the cursor keeps its place counted from the window's top.
void SetDoorWindow();
// Clears the door's window on the local screen only, puts the engine cursor
// (door.cursorColumn, door.cursorRow) at its top left and starts a new page
// (door.lineCount 0).
void ClearDoorWindow();
