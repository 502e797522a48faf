#pragma once
// The door's main procedure: prompt, build the list, show it, delete it, end.

#include "platform/short_string.h"

// Runs straight through and ends the program with exit status 0. Until the
// prompt is wired to the line input, the search text is handed in.
[[noreturn]] void ListUsers(const ShortString& searchText);
