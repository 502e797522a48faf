// Where the caller is, from what a text drop file says and which host wrote it.

#include "door/drop_files/host_quirks.h"
#include "door/drop_files/text_drop_file.h"

CallChoice ChooseCallLine(const TextDropCall& call) {
  switch (call.comm) {
    case TextDropComm::Local:
      // WWIV writes comm type 0 for every call on Linux, and Synchronet for
      // a remote caller it runs on standard I/O: their doors' callers are
      // on the standard streams (a pty the host relays).
      if (call.format == TextDropFormat::Door32Sys && (IsWwivId(call.bbsId) || IsSynchronetId(call.bbsId))) {
        return {CallLine::StandardStreams, -1};
      }
      return {CallLine::Local, -1};
    case TextDropComm::Socket:
      // 0 to 2 are the standard streams, never a socket handed over; hosts
      // that pass none write -1 or 0.
      if (call.commHandle > 2) return {CallLine::InheritedSocket, call.commHandle};
      return {CallLine::StandardStreams, -1};
    case TextDropComm::Serial:
      break;
  }
  // A COM port on Linux is the host's pty or socket relayed to the door's
  // standard streams: there is no UART a native door could open.
  return {CallLine::StandardStreams, -1};
}
