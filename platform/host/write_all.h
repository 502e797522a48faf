#pragma once
// Writing a whole buffer to a descriptor that blocks (a terminal, standard
// error). Async-signal-safe: the crash handler uses it.

#include <cstddef>

// Writes until everything is out, the descriptor fails or it takes nothing
// (a terminal that hung up). Returns whether everything was written.
bool WriteAll(int fd, const void* data, std::size_t size);
