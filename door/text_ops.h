#pragma once
// The door kit's small text and file operations.

#include <cstdint>

#include "platform/short_string.h"

// A copy with a to z made capitals; every other byte unchanged.
ShortString UpperCase(const ShortString& text);

// Decimal, no leading blanks, a minus sign for a negative number.
ShortString IntToStr(std::int32_t value);

// Leading blanks, then an optional sign and either decimal digits or '$' and
// hexadecimal digits (either case), and nothing after them. Anything else,
// the empty text and a value outside the signed 32-bit range give 0.
std::int32_t StrToInt(const ShortString& text);

// True when a file (not a directory) of exactly that name exists.
bool FileExists(const ShortString& dosName);
