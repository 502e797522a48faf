#pragma once
// The text drop files that Linux BBS hosts write for a door: DOOR32.SYS,
// DOOR.SYS and DORINFOx.DEF. Each parser turns the file's bytes into one
// plain record of the call; FillNodeImages turns that record into the
// DropFile and NodeConfig images the door kit reads, so nothing downstream
// knows which file the call came from. These files belong to the host: the
// door only ever reads them.
//
// Every parser accepts LF and CRLF line ends, a missing final line end, a
// DOS end-of-file byte (Ctrl-Z), and blanks around every line, and reads
// only the lines it needs, in order. Text is kept as the host stored it
// (code page 437 bytes, upper-cased by some hosts). A file that is too
// short, or that holds a non-number or an out-of-range number where a number
// belongs, gives an error naming the line; no input makes a parser fail in
// any other way.

#include <cstdint>
#include <string>
#include <string_view>

#include "door/node_files.h"

enum class TextDropFormat : std::uint8_t { Door32Sys, DoorSys, DorinfoDef };

// The setting that names the drop file (DOOR_DROPFILE or --dropfile):
// "door32:PATH", "doorsys:PATH" or "dorinfo:PATH" force the format;
// otherwise it comes from the file's name, without regard to case
// (door32.sys, door.sys, dorinfo*.def). On failure `error` says why, for
// the caller to put after the setting's name.
struct TextDropSource {
  TextDropFormat format = TextDropFormat::Door32Sys;
  std::string path;
  std::string error;  // empty on success
};
TextDropSource ParseDropFileSetting(std::string_view value);

// The file's name for messages: "DOOR32.SYS", "DOOR.SYS", "DORINFOx.DEF".
std::string_view TextDropFormatName(TextDropFormat format);

// How the host says the caller is connected. DOOR32.SYS gives it on its
// first line; DOOR.SYS and DORINFO name a port, COM0 for a local call.
enum class TextDropComm : std::uint8_t { Local, Serial, Socket };

struct TextDropCall {
  TextDropFormat format = TextDropFormat::Door32Sys;
  // DOOR32.SYS: the alias (line 7) and the real name (line 6). DOOR.SYS
  // carries one name (line 10, the name the host chose for its doors) and
  // DORINFO one split in two (lines 7 and 8, joined by one blank): both
  // are kept as the alias, with the real name empty.
  std::string alias;
  std::string realName;
  // DOOR.SYS line 36, the alias by the format. The caller's entry in the
  // host's user list may be under it: ENiGMA½, Mystic and WWIV put the
  // real name on line 10 (Synchronet its chat handle here). Empty for the
  // other files.
  std::string doorSysAlias;
  std::string location;   // DOOR.SYS line 11, DORINFO line 9; none in DOOR32.SYS
  std::string bbsId;      // DOOR32.SYS line 4 (host software), DORINFO line 1 (board name)
  std::int32_t securityLevel = 0;  // 0 to 255
  std::int32_t secondsLeft = 0;    // may be 0 or negative: the caller's time is up
  bool ansi = false;
  std::int32_t node = 0;           // 0 when the file does not say (DORINFO)
  std::int32_t baud = 0;
  TextDropComm comm = TextDropComm::Local;
  // DOOR32.SYS line 2 (a descriptor, -1 or 0 when there is none); for
  // DOOR.SYS and DORINFO the COM port number (0 local, 1 the first port).
  std::int32_t commHandle = 0;
  std::int32_t userNumber = 0;     // the caller's record in the host's user base, 0 if not given
  std::int32_t pageLength = 24;    // DOOR.SYS line 21, 1 to 255; 24 where the file has none (or 0)
};

struct TextDropResult {
  TextDropCall call;
  std::string error;  // empty on success, else e.g. "line 9: \"abc\" is not a number (minutes left)"
};

TextDropResult ParseDoor32Sys(std::string_view bytes);
TextDropResult ParseDoorSys(std::string_view bytes);
TextDropResult ParseDorinfoDef(std::string_view bytes);
TextDropResult ParseTextDropFile(TextDropFormat format, std::string_view bytes);

// The name the caller is known by: the alias, else the real name.
std::string CallerName(const TextDropCall& call);

// Where the caller's bytes come and go, by what the file says and what is
// known of the host that wrote it. An explicit DOOR_COM<n> overrides all of
// this; that is the start-up's business.
enum class CallLine : std::uint8_t {
  Local,            // the caller is at the sysop's keyboard: no line at all
  InheritedSocket,  // `descriptor`, if it really is a connected socket; else StandardStreams
  StandardStreams,  // the caller on the door's standard input and output
};
struct CallChoice {
  CallLine line = CallLine::Local;
  int descriptor = -1;  // for InheritedSocket
};
CallChoice ChooseCallLine(const TextDropCall& call);

// Fills both images from the call, as a host of our own format would have
// written them for this caller: the name, the location as the status bar's
// second line, security, seconds left, "ANS" or "ASC", the local-mode flag
// (from `line`), the speed and the COM port the file names (port 1 when it
// names none, or one above COM8); status bar on in its usual colours, capture off, no sysop
// macros, the port's resources at their defaults. `directory` becomes the
// data, Users.Cnf and capture directories. Every other byte is 0.
void FillNodeImages(const TextDropCall& call, CallLine line, const ShortString& directory, DropFile& drop,
                    NodeConfig& config);
