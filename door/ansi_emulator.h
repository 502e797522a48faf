#pragma once
// The local copy of text sent with ANSI sequences: a small state machine
// that obeys the sequences on the console.

#include <cstdint>

void EmulateAnsiChar(std::uint8_t c);
std::uint16_t NextAnsiParam();
