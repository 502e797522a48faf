#include "platform/pc/scan_codes.h"

#include <array>
#include <string_view>

namespace {
// Each row of the US keyboard: the scan code of its first key and the
// characters of its keys, unshifted and shifted.
struct KeyRow {
  std::uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr std::array<std::uint8_t, 128> BuildTable() {
  std::array<std::uint8_t, 128> table{};
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      const auto scanCode = static_cast<std::uint8_t>(row.firstScan + i);
      table[static_cast<std::uint8_t>(row.plain[i])] = scanCode;
      table[static_cast<std::uint8_t>(row.shifted[i])] = scanCode;
    }
  }
  // Ctrl+letter gives the letter's control character on the letter's key;
  // Enter, Backspace, Tab and Esc have keys of their own.
  for (std::uint8_t c = 'a'; c <= 'z'; ++c) table[c - 'a' + 1] = table[c];
  table[0x0D] = scan::Enter;
  table[0x08] = scan::Backspace;
  table[0x09] = scan::Tab;
  table[0x1B] = scan::Escape;
  table[' '] = scan::Space;
  return table;
}

constexpr std::array<std::uint8_t, 128> kScanOfChar = BuildTable();
}  // namespace

std::uint8_t ScanCodeOfChar(std::uint8_t c) { return c < kScanOfChar.size() ? kScanOfChar[c] : 0; }
