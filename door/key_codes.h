#pragma once
// The key bytes the door kit acts on, as PollKey and ReadKey hand them out:
// a character from either side, or 0 before the scan code of a sysop's
// extended key.

#include <cstdint>

namespace keys {
constexpr std::uint8_t Extended = 0;  // ReadKey's first byte of an extended key
constexpr std::uint8_t CtrlC = 3;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t CtrlX = 24;
constexpr std::uint8_t Escape = 27;
constexpr std::uint8_t Space = 32;
constexpr std::uint8_t FirstPrintable = 32;
}  // namespace keys
