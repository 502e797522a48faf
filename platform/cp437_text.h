#pragma once
// Text from the host in UTF-8 as the system's code page 437.

#include <string_view>

#include "platform/short_string.h"

// Each character as the byte of code page 437 that shows it; a character
// the code page lacks, a control character and a byte that is not UTF-8
// become '?'. Cut at 255 characters, as any text.
ShortString Utf8ToCp437(std::string_view utf8);
