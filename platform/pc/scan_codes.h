#pragma once
// PC keyboard scan codes and the BIOS key words made of them: the scan code
// in the high byte, the character in the low byte, character 0 for an
// extended key (function keys, cursor keys, Alt with a key). An extended key
// reaches a program as 0, then its scan code.

#include <cstdint>

namespace scan {
// Keys that type a character of their own.
constexpr std::uint8_t Escape = 0x01;
constexpr std::uint8_t Backspace = 0x0E;
constexpr std::uint8_t Tab = 0x0F;
constexpr std::uint8_t Enter = 0x1C;
constexpr std::uint8_t Space = 0x39;

// Alt with a letter is extended, with the scan code of the letter's key.
constexpr std::uint8_t AltQ = 0x10;
constexpr std::uint8_t AltA = 0x1E;
constexpr std::uint8_t AltS = 0x1F;
constexpr std::uint8_t AltF = 0x21;
constexpr std::uint8_t AltH = 0x23;
constexpr std::uint8_t AltX = 0x2D;
constexpr std::uint8_t AltC = 0x2E;

// F1-F10 and their shifted, control and Alt forms, ten codes in a row each.
constexpr std::uint8_t F1 = 0x3B;
constexpr std::uint8_t F10 = 0x44;
constexpr std::uint8_t ShiftF1 = 0x54;
constexpr std::uint8_t ShiftF10 = 0x5D;
constexpr std::uint8_t CtrlF1 = 0x5E;
constexpr std::uint8_t CtrlF10 = 0x67;
constexpr std::uint8_t AltF1 = 0x68;

// The grey block and the cursor keys.
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PageUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PageDown = 0x51;
constexpr std::uint8_t Insert = 0x52;
constexpr std::uint8_t Delete = 0x53;

// Alt with the top row: Alt-1 to Alt-9, then Alt-0, Alt-minus, Alt-equals.
constexpr std::uint8_t AltDigit1 = 0x78;
constexpr std::uint8_t AltDigit0 = 0x81;
constexpr std::uint8_t AltMinus = 0x82;
constexpr std::uint8_t AltEquals = 0x83;

// The enhanced keyboard's F11 and F12, two codes in a row for each form.
constexpr std::uint8_t F11 = 0x85;
constexpr std::uint8_t ShiftF11 = 0x87;
constexpr std::uint8_t CtrlF11 = 0x89;
constexpr std::uint8_t AltF11 = 0x8B;
}  // namespace scan

constexpr std::uint16_t KeyWord(std::uint8_t scanCode, std::uint8_t character) {
  return static_cast<std::uint16_t>(scanCode << 8 | character);
}

constexpr std::uint16_t ExtendedKeyWord(std::uint8_t scanCode) { return KeyWord(scanCode, 0); }

namespace keyWord {
constexpr std::uint16_t Escape = KeyWord(scan::Escape, 0x1B);
constexpr std::uint16_t Enter = KeyWord(scan::Enter, 0x0D);
constexpr std::uint16_t Backspace = KeyWord(scan::Backspace, 0x08);
constexpr std::uint16_t Tab = KeyWord(scan::Tab, 0x09);
constexpr std::uint16_t ShiftTab = ExtendedKeyWord(scan::Tab);
}  // namespace keyWord

// The scan code of the key that types this ASCII character on a US layout
// (control characters as Ctrl+letter); 0 for a character no key types.
std::uint8_t ScanCodeOfChar(std::uint8_t c);
