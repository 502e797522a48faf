#pragma once
// Writing every byte to a descriptor, as a caller or a terminal sends them.

#include <string_view>

// Writes all of `bytes` to `fd`, waiting while a non-blocking one is full;
// false once the descriptor fails or its far end has gone.
bool WriteAll(int fd, std::string_view bytes);
