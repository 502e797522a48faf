#pragma once
// The door's main procedure: prompt, build the list, show it, delete it, end.

#include "platform/short_string.h"

// Runs straight through and ends the program with exit status 0.
[[noreturn]] void ListUsers();
