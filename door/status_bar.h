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

void DrawStatusBar(std::uint8_t mode);
void WriteStatusText(std::uint8_t column, std::uint8_t row, const ShortString& text,
                     std::uint8_t foreground, std::uint8_t background);
ShortString PadRight(const ShortString& text, std::uint8_t width);
ShortString PadLeft(const ShortString& text, std::uint8_t width);

// The screen row the door's window starts at: kFirstRowBelowBar while the
// bar is on, else 1.
std::uint8_t WindowTop();
void SetDoorWindow();
void ClearDoorWindow();
