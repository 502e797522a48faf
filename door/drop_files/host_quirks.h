#pragma once
// What a DOOR32.SYS's BBS id line (line 4) tells of the host that wrote it,
// for the hosts whose files do not mean what the format says.

#include <string_view>

// WWIV: line 9 in seconds, and comm type 0 for every call on Linux.
bool IsWwivId(std::string_view bbsId);
// Synchronet: comm type 0 for a remote caller on standard I/O.
bool IsSynchronetId(std::string_view bbsId);
