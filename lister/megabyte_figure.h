#pragma once
// The megabyte figure of MegabyteDigits written straight into a text being
// built, for the list's inner loop: no buffer in between to copy from.

#include <cstddef>

// Bytes PutMegabytes may write at its destination; the figure itself is at
// most 18 of them, the rest is scratch.
constexpr std::size_t kMegabyteFigureRoom = 24;

// Writes the figure at `at`, which must have kMegabyteFigureRoom bytes of
// room, and returns the end of the figure.
char* PutMegabytes(double amount, char* at);
