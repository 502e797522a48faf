// DORINFOx.DEF: 13 lines, of which several hosts write only the first 12.

#include <cctype>
#include <cstdint>
#include <string>

#include "door/drop_files/drop_file_lines.h"
#include "door/drop_files/text_drop_file.h"

namespace {

// Line 13, the serial driver flag, means nothing to a door on Linux.
constexpr std::size_t kLines = 12;
constexpr std::int64_t kInt32Max = INT32_MAX;
constexpr std::int64_t kMinutesMax = kInt32Max / 60;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The user's name is split at its first blank over lines 7 and 8. ENiGMA½
// writes the first word on both lines instead: one copy is the name.
std::string JoinedName(std::string_view first, std::string_view last) {
  std::string name(first);
  if (!last.empty() && !SameIgnoringCase(first, last)) name += " " + std::string(last);
  return name;
}

}  // namespace

TextDropResult ParseDorinfoDef(std::string_view bytes) {
  DropFileLines lines(bytes, kLines);
  TextDropResult result;
  TextDropCall& call = result.call;
  call.format = TextDropFormat::DorinfoDef;
  if (!lines.Need(kLines, TextDropFormatName(call.format))) {
    result.error = lines.Error();
    return result;
  }
  call.bbsId = lines.Text(1);
  call.commHandle = lines.ComPort(4);
  call.comm = call.commHandle == 0 ? TextDropComm::Local : TextDropComm::Serial;
  // "38400 BAUD,N,8,1", "0 BAUD,N,8,1" for a local call, or a bare "57600".
  call.baud = lines.LeadingNumber(5, "baud rate", 0, kInt32Max);
  call.alias = JoinedName(lines.Text(7), lines.Text(8));
  call.location = lines.Text(9);
  // 1 is ANSI on most hosts; 2 is ANSI colour by the older convention.
  call.ansi = lines.Number(10, "graphics: 0 plain, 1 or 2 ANSI", 0, kInt32Max) >= 1;
  call.securityLevel = lines.Number(11, "security level", 0, 255);
  call.secondsLeft = lines.Number(12, "minutes left", -kMinutesMax, kMinutesMax) * 60;
  result.error = lines.Error();
  return result;
}
