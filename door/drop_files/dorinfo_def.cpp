// DORINFOx.DEF: 13 lines, of which several hosts write only the first 12.

#include <cstdint>
#include <string>

#include "door/drop_files/drop_file_lines.h"

namespace {

// Line 13, the serial driver flag, means nothing to a door on Linux.
constexpr std::size_t kLines = 12;

// The user's name is split at its first blank over lines 7 and 8. ENiGMA½
// writes the first word on both lines instead: one copy is the name.
std::string JoinedName(std::string_view first, std::string_view last) {
  std::string name(first);
  if (!last.empty() && !EqualsIgnoringCase(first, last)) name += " " + std::string(last);
  return name;
}

}  // namespace

TextDropResult ParseDorinfoDef(std::string_view bytes) {
  DropFileLines lines(bytes, kLines);
  TextDropResult result = StartCall(lines, TextDropFormat::DorinfoDef, kLines);
  if (!result.error.empty()) return result;
  TextDropCall& call = result.call;
  call.bbsId = lines.Text(1);
  call.commHandle = lines.ComPort(4);
  call.comm = call.commHandle == 0 ? TextDropComm::Local : TextDropComm::Serial;
  // "38400 BAUD,N,8,1", "0 BAUD,N,8,1" for a local call, or a bare "57600".
  call.baud = lines.LeadingNumber(5, "baud rate", 0, kDropInt32Max);
  call.alias = JoinedName(lines.Text(7), lines.Text(8));
  call.location = lines.Text(9);
  // 1 is ANSI on most hosts; 2 is ANSI colour by the older convention.
  call.ansi = lines.Number(10, "graphics: 0 plain, 1 or 2 ANSI", 0, kDropInt32Max) >= 1;
  call.securityLevel = lines.Number(11, "security level", 0, 255);
  call.secondsLeft = lines.MinutesAsSeconds(12);
  result.error = lines.Error();
  return result;
}
