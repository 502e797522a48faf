#pragma once
// The two halves of a colour code ("@X" + background digit + foreground
// digit): what an ANSI caller is sent for each digit, and the PC colour the
// digit stands for on the local screen.

#include <cstdint>
#include <string_view>

struct ColourDigit {
  std::string_view ansi;  // sent to the caller
  std::uint8_t colour;    // PC colour number, shown locally
};

// Background digits "0" to "7"; false for any other character.
bool BackgroundDigit(std::uint8_t digit, ColourDigit& result);

// Foreground digits "0" to "9" and "A" to "F" (capitals only); false for any
// other character.
bool ForegroundDigit(std::uint8_t digit, ColourDigit& result);
