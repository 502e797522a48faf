#pragma once
// Text from the host in UTF-8 as the system's code page 437.

#include <string>
#include <string_view>

#include "platform/short_string.h"

// Each character as the byte of code page 437 that shows it; a character
// the code page lacks, a control character and a byte that is not UTF-8
// become '?'. Cut at 255 characters, as any text.
ShortString Utf8ToCp437(std::string_view utf8);

// Text a person typed that must arrive as typed (a name given to bbsgen),
// each character as its byte of code page 437, ASCII controls as they are.
struct Cp437Text {
  bool utf8 = true;     // false: not UTF-8 at all, taken as code page 437 already
  std::string text;     // the bytes of code page 437 (the text itself when !utf8)
  std::string lacking;  // the first character the code page lacks, as UTF-8; empty when none
};
Cp437Text Utf8ToCp437Exactly(std::string_view utf8);
