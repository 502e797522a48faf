#pragma once
// What every text drop-file parser promises on any bytes: an error naming a
// line (in printable characters only, as it goes to the sysop's terminal),
// or a call whose numbers are in their ranges and whose images fill; and
// the same answer for the file with CRLF line ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/drop_files/text_drop_file.h"

int CheckTextDropFile(TextDropFormat format, const std::uint8_t* data, std::size_t size);
