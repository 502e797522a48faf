// DOOR32.SYS: eleven lines, the caller's connection first.

#include <cstdint>

#include "door/drop_files/drop_file_lines.h"
#include "door/drop_files/host_quirks.h"
#include "door/drop_files/text_drop_file.h"

namespace {

constexpr std::size_t kLines = 11;
constexpr std::int64_t kInt32Max = INT32_MAX;
// Minutes that still fit in the seconds the door counts in.
constexpr std::int64_t kMinutesMax = kInt32Max / 60;

}  // namespace

TextDropResult ParseDoor32Sys(std::string_view bytes) {
  DropFileLines lines(bytes, kLines);
  TextDropResult result;
  TextDropCall& call = result.call;
  call.format = TextDropFormat::Door32Sys;
  if (!lines.Need(kLines, TextDropFormatName(call.format))) {
    result.error = lines.Error();
    return result;
  }
  switch (lines.Number(1, "comm type: 0 local, 1 serial, 2 socket", 0, 2)) {
    case 0: call.comm = TextDropComm::Local; break;
    case 1: call.comm = TextDropComm::Serial; break;
    default: call.comm = TextDropComm::Socket; break;
  }
  call.commHandle = lines.Number(2, "comm handle", INT32_MIN, kInt32Max);
  call.baud = lines.Number(3, "baud rate", 0, kInt32Max);
  call.bbsId = lines.Text(4);
  call.userNumber = lines.Number(5, "user record number", 0, kInt32Max);
  call.realName = lines.Text(6);
  call.alias = lines.Text(7);
  call.securityLevel = lines.Number(8, "security level", 0, 255);
  if (IsWwivId(call.bbsId)) {
    // WWIV writes this line in seconds, not minutes.
    call.secondsLeft = lines.Number(9, "seconds left", -kInt32Max, kInt32Max);
  } else {
    call.secondsLeft = lines.Number(9, "minutes left", -kMinutesMax, kMinutesMax) * 60;
  }
  // 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics: all of them take ANSI colour.
  call.ansi = lines.Number(10, "emulation: 0 ASCII, 1 ANSI and above", 0, kInt32Max) >= 1;
  call.node = lines.Number(11, "node number", 0, 255);
  result.error = lines.Error();
  return result;
}
