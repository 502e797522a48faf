#pragma once
// Line input with echo and simple editing.

#include <cstdint>

#include "platform/short_string.h"

void EraseChars(std::uint8_t count);
ShortString EditLineKey(const ShortString& text, std::uint8_t key, std::uint8_t limit);
ShortString InputLine(std::uint8_t limit);
ShortString InputField(std::uint8_t limit);
