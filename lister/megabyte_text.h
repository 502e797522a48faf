#pragma once
// Amounts of bytes as megabytes (1048576 bytes) with one decimal, rounded
// half away from zero on the exact binary value, no leading blanks. Beyond
// 999999999999999.9 the figure stops growing (no record holds so much), and
// a value that is no number reads "NaN", an infinite one "Inf" or "-Inf".

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/short_string.h"

ShortString MegabyteText(double amount);

// The same figure written into a caller's buffer.
using MegabyteBuffer = std::array<char, 24>;
std::string_view MegabyteDigits(double amount, MegabyteBuffer& buffer);

// The same figure written straight into a text being built, for the list's
// inner loop: no buffer in between to copy from. `at` must have
// kMegabyteFigureRoom bytes of room (the figure itself is at most
// kLongestMegabyteFigure of them, the rest is scratch); gives the end of
// the figure.
constexpr std::size_t kMegabyteFigureRoom = 24;
constexpr std::size_t kLongestMegabyteFigure = 18;  // "-999999999999999.9"
char* PutMegabytes(double amount, char* at);
