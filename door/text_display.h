#pragma once
// Sends a text file to the caller line by line, paged or non-stop.

#include <cstdint>

#include "platform/short_string.h"

void ShowTextFile(const ShortString& name, std::uint8_t nonStop);
