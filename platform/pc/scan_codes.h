#pragma once
// PC keyboard scan codes (set 1 make codes, as the BIOS puts them in the
// high byte of a key word).

#include <cstdint>

namespace scan {
constexpr std::uint8_t Escape = 0x01;
constexpr std::uint8_t Backspace = 0x0E;
constexpr std::uint8_t Tab = 0x0F;
constexpr std::uint8_t Enter = 0x1C;
constexpr std::uint8_t Space = 0x39;
constexpr std::uint8_t F1 = 0x3B;
constexpr std::uint8_t F10 = 0x44;
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PageUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PageDown = 0x51;
}  // namespace scan

// The scan code of the key that types this ASCII character on a US layout
// (control characters as Ctrl+letter); 0 for a character no key types.
std::uint8_t ScanCodeOfChar(std::uint8_t c);
