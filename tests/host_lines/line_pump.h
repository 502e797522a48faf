#pragma once
// Drives a HostLine as the UART's line side does: waits in poll() on the
// descriptors the line adds, then reads or writes, with generous deadlines
// that are never reached when things work.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/host_line.h"

constexpr auto kLineDeadline = std::chrono::seconds(20);

// Reads until `count` bytes came, the carrier dropped or the deadline
// passed; returns what came.
std::string ReadLine(HostLine& line, std::size_t count, std::chrono::milliseconds deadline = kLineDeadline);

// Writes everything, waiting while the line is full; false at the deadline.
bool WriteLine(HostLine& line, std::string_view bytes, std::chrono::milliseconds deadline = kLineDeadline);

// Writes until the line takes less than it is given (the host is full), at
// most `limit` bytes; returns how many it took. The bytes are a counting
// pattern from `first` on, so a reader can tell one lost or doubled.
std::size_t FillLine(HostLine& line, std::size_t limit, std::size_t first = 0);

// Pumps (reading and dropping input) until DCD is low; false at the deadline.
bool WaitForCarrierDrop(HostLine& line, std::chrono::milliseconds deadline = kLineDeadline);

// Bytes 0x00 to 0xFF once each.
std::string AllBytes();

// `count` bytes of the counting pattern FillLine writes, from `first` on.
std::string Pattern(std::size_t first, std::size_t count);
