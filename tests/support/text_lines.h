#pragma once
// Reads a bound text file to its end through the platform's text-file
// layer, as the door's file display does, and gives its lines.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

// `file` is assigned (by either binding) and closed; `bufferSize` 0 keeps
// the file's own 128-byte buffer. Failures are reported as test failures.
std::vector<std::string> ReadAllLines(TextFile& file, std::uint16_t bufferSize = 0);
