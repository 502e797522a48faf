#pragma once
// Splits a text into commandWord and paramWords (door state).

#include <cstdint>

#include "platform/short_string.h"

void SplitWords(const ShortString& text, std::uint8_t upperCase);
