#pragma once
// Byte input and output on the PC's I/O ports. A port that no device decodes
// reads FFh and ignores writes.

#include <cstdint>

std::uint8_t IoIn(std::uint16_t port);
void IoOut(std::uint16_t port, std::uint8_t value);
