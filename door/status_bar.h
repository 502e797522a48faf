#pragma once
// The sysop's two-row status bar, written straight into video memory.

#include <cstdint>

#include "platform/short_string.h"

void DrawStatusBar(std::uint8_t mode);  // 1 to 6
void WriteStatusText(std::uint8_t column, std::uint8_t row, const ShortString& text,
                     std::uint8_t foreground, std::uint8_t background);
ShortString PadRight(const ShortString& text, std::uint8_t width);
ShortString PadLeft(const ShortString& text, std::uint8_t width);
void SetDoorWindow();
