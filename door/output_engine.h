#pragma once
// Everything the door shows goes through here: to the caller (port), the
// capture file and the local screen.

#include <cstdint>

#include "platform/short_string.h"

void WriteCoded(const ShortString& text);  // colour codes, @-words, pause byte
void WritePlain(const ShortString& text);
void WriteAnsi(const ShortString& text);   // may hold ANSI sequences
void WriteAnsiLine(const ShortString& text);
void SendToCaller(const ShortString& text);
void HideCursor();
void ShowCursor();
void PlaceCursor(std::uint8_t column, std::uint8_t row);
