#pragma once
// What a text with colour codes shows: "@X" (capital X only) and the two
// characters after it show nothing.

#include <cstddef>

#include "platform/short_string.h"

// The text with every "@X" and the two characters after it removed; its
// length is what the text shows.
ShortString StripColourCodes(const ShortString& text);
std::size_t VisibleWidth(const ShortString& text);
