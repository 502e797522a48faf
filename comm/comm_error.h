#pragma once
// commError: the communications layer's one last-error word. Operations
// that can fail clear it on entry and leave a code on failure; the layer
// never stops the program. The condition is the code modulo 10000; 10000
// added says the code went through PortReportError and the port's error
// handler was told.

#include <cstdint>

extern std::uint16_t commError;

namespace commCode {
constexpr std::uint16_t None = 0;
constexpr std::uint16_t NotEnoughMemory = 8;
constexpr std::uint16_t NoFreeEntry = 2900;  // registry entry or interrupt entry point
constexpr std::uint16_t Overrun = 2901;
constexpr std::uint16_t ParityError = 2902;
constexpr std::uint16_t FramingError = 2903;
constexpr std::uint16_t BufferOverflow = 2921;  // receive overflowed, or transmit full
constexpr std::uint16_t BufferEmpty = 2922;
constexpr std::uint16_t TimedOut = 2923;
constexpr std::uint16_t Aborted = 2926;  // the port's abort check gave the wait up
constexpr std::uint16_t BadBufferSize = 8901;
constexpr std::uint16_t NoDriver = 8905;
constexpr std::uint16_t NoUart = 8906;
constexpr std::uint16_t BadFlowThreshold = 18901;
constexpr std::uint16_t BadBaud = 18903;
constexpr std::uint16_t NoFlowBits = 18904;

constexpr std::uint16_t Reported = 10000;
}  // namespace commCode
