#pragma once
// A text file sent to the caller and shown, line by line.

#include <cstdint>

#include "platform/short_string.h"

enum class Paging : std::uint8_t { Paged, NonStop };

// Nothing happens when no such file exists. Each line goes out through
// WriteCoded with "\r\n" (colour codes and @-words obeyed; a line is cut at
// 255 characters). Paged, a More prompt follows every PageLength lines of
// door.dropFile. From the tenth line of a page a Ctrl-C from either side
// stops the listing (door.stopListing), as does a "N" to the More prompt.
// The file is read through the door's shared driver, deny none, so other
// nodes may use it meanwhile. The cursor is hidden while the file goes out
// and then put at the engine cursor. A failed file operation ends the
// program with the run-time error report; the More prompt may end it as
// PollKey does.
void ShowTextFile(const ShortString& name, Paging paging);
