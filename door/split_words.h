#pragma once
// A command line split into the door's words.

#include <cstdint>

#include "platform/short_string.h"

enum class WordCase : std::uint8_t { AsTyped, Upper };

// Splits `text` at spaces: the first word into door.commandWord, the next 20
// into door.paramWords[1] to [20] with door.paramCount, the rest dropped and
// every other word emptied. A word keeps its first 100 characters; with
// WordCase::Upper, a to z become capitals. Nothing is shown or sent.
void SplitWords(const ShortString& text, WordCase wordCase);
