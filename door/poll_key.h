#pragma once
// The door kit's only source of keys; supervises the call on every call.

#include <cstdint>

std::uint8_t PollKey();
