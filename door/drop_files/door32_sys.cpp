// DOOR32.SYS: eleven lines, the caller's connection first.

#include <cstdint>

#include "door/drop_files/drop_file_lines.h"
#include "door/drop_files/host_quirks.h"

namespace {

constexpr std::size_t kLines = 11;

}  // namespace

TextDropResult ParseDoor32Sys(std::string_view bytes) {
  DropFileLines lines(bytes, kLines);
  TextDropResult result = StartCall(lines, TextDropFormat::Door32Sys, kLines);
  if (!result.error.empty()) return result;
  TextDropCall& call = result.call;
  switch (lines.Number(1, "comm type: 0 local, 1 serial, 2 socket", 0, 2)) {
    case 0: call.comm = TextDropComm::Local; break;
    case 1: call.comm = TextDropComm::Serial; break;
    default: call.comm = TextDropComm::Socket; break;
  }
  call.commHandle = lines.Number(2, "comm handle", INT32_MIN, kDropInt32Max);
  call.baud = lines.Number(3, "baud rate", 0, kDropInt32Max);
  call.bbsId = lines.Text(4);
  call.userNumber = lines.Number(5, "user record number", 0, kDropInt32Max);
  call.realName = lines.Text(6);
  call.alias = lines.Text(7);
  call.securityLevel = lines.Number(8, "security level", 0, 255);
  if (call.comm == TextDropComm::Local && IsWwivId(call.bbsId)) {
    // WWIV writes this line in seconds, not minutes, and comm type 0 on
    // Linux. Line 4 is free text: ENiGMA½ writes its board's name there,
    // and a board may well be called "WWIV ..." (with comm type 2).
    call.secondsLeft = lines.Seconds(9);
  } else {
    call.secondsLeft = lines.MinutesAsSeconds(9);
  }
  // 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics: all of them take ANSI colour.
  call.ansi = lines.Number(10, "emulation: 0 ASCII, 1 ANSI and above", 0, kDropInt32Max) >= 1;
  call.node = lines.Number(11, "node number", 0, 255);
  result.error = lines.Error();
  return result;
}
