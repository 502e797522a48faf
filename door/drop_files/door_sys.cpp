// DOOR.SYS: 52 lines, or the older 31; the same meaning for the lines both have.

#include <cstdint>

#include "door/drop_files/drop_file_lines.h"

namespace {

// Through the graphics mode on line 20: every line the door needs but the
// page length, the user number and the alias, which it reads when the file
// has them (the old 31-line file has no alias).
constexpr std::size_t kLinesNeeded = 20;
constexpr std::size_t kLinesRead = 36;

}  // namespace

TextDropResult ParseDoorSys(std::string_view bytes) {
  DropFileLines lines(bytes, kLinesRead);
  TextDropResult result = StartCall(lines, TextDropFormat::DoorSys, kLinesNeeded);
  if (!result.error.empty()) return result;
  TextDropCall& call = result.call;
  call.commHandle = lines.ComPort(1);
  call.comm = call.commHandle == 0 ? TextDropComm::Local : TextDropComm::Serial;
  call.baud = lines.Number(2, "baud rate", 0, kDropInt32Max);
  call.node = lines.Number(4, "node number", 0, 255);
  // Line 10 is the "full name", which hosts fill with whichever name their
  // doors are to show (the alias on most boards).
  call.alias = lines.Text(10);
  call.location = lines.Text(11);
  call.securityLevel = lines.Number(15, "security level", 0, 255);
  // Seconds are the finer figure; minutes only where a host leaves them out.
  if (!lines.Text(18).empty()) {
    call.secondsLeft = lines.Seconds(18);
  } else {
    call.secondsLeft = lines.MinutesAsSeconds(19);
  }
  call.ansi = EqualsIgnoringCase(lines.Text(20), "GR");
  // 0 is a host's "as many as the terminal has": the door's usual 24 then.
  if (!lines.Text(21).empty()) {
    const std::int32_t rows = lines.Number(21, "page length", 0, 255);
    if (rows > 0) call.pageLength = rows;
  }
  if (!lines.Text(26).empty()) call.userNumber = lines.Number(26, "user record number", 0, kDropInt32Max);
  call.doorSysAlias = lines.Text(36);
  result.error = lines.Error();
  return result;
}
