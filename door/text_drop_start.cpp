#include "door/text_drop_start.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "door/door_startup.h"
#include "door/drop_files/text_drop_file.h"
#include "door/text_ops.h"
#include "platform/com_ports.h"
#include "platform/dos.h"
#include "platform/dos_error.h"

namespace {

// A drop file is a few hundred bytes; the parsers read only their lines.
constexpr std::size_t kMostDropFileBytes = 64 * 1024;

struct TextDropImages {
  bool active = false;
  NodeConfig config;
  DropFile drop;
  ShortString alias;
};
TextDropImages images;

DosError ReadWhole(const std::string& path, std::string& bytes) {
  DosHandle handle{};
  if (const DosError error = DosOpen(path, kReadDenyNone, handle); error != DosError::None) return error;
  // A piece at a time into a buffer nothing fills first: a real drop file
  // is one piece.
  char piece[4096];
  DosError result = DosError::None;
  while (bytes.size() < kMostDropFileBytes) {
    std::uint16_t got = 0;
    const auto room = static_cast<std::uint16_t>(std::min(kMostDropFileBytes - bytes.size(), sizeof piece));
    result = DosRead(handle, piece, room, got);
    if (result != DosError::None || got == 0) break;
    bytes.append(piece, got);
  }
  const DosError closed = DosClose(handle);
  return result != DosError::None ? result : closed;
}

// The directory the drop file lies in, with its separator.
ShortString DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ShortString(".\\");
  return ShortString(std::string_view(path).substr(0, slash + 1));
}

// CONFIG.<node> from SYSTEM when there is one, its port fields put back to
// the drop file's port at its standard resources: the caller's line is
// the host's, wherever the node file thought its port was.
void TakeNodeConfig(const ShortString& systemDir, NodeConfig& config) {
  const std::int32_t node = NodeNumberArgument();
  if (systemDir.Empty() || node == 0) return;
  const ShortString path = systemDir + kConfigFileName + IntToStr(node);
  if (!FileExists(path)) return;
  const std::uint8_t port = config.ComPort();
  ReadNodeConfig(path.View(), kFileModeDenyNoneRw, config);
  config.SetComPort(port);
  config.SetComBase(ShortString());
  config.SetComIrq(0);
  config.SetComVector(ShortString());
}

}  // namespace

StartCall ReadTextDropCall() {
  StartCall start;
  const ShortString value = GetEnv("DOOR_DROPFILE");
  if (value.Empty()) return start;
  start.known = true;
  start.source = "DOOR_DROPFILE=" + std::string(value.View());
  const TextDropSource source = ParseDropFileSetting(value.View());
  if (!source.error.empty()) {
    start.error = start.source + ": " + source.error;
    return start;
  }
  std::string bytes;
  if (const DosError error = ReadWhole(source.path, bytes); error != DosError::None) {
    start.error = start.source + ": cannot read it: " + std::string(DosErrorText(error));
    return start;
  }
  const TextDropResult parsed = ParseTextDropFile(source.format, bytes);
  if (!parsed.error.empty()) {
    start.error = start.source + ": " + parsed.error;
    return start;
  }

  const CallChoice choice = ChooseCallLine(parsed.call);
  const ShortString systemDir = SystemDirSetting();
  // Users.Cnf and the capture file: beside the BBS's files, else beside
  // the drop file.
  const ShortString directory = systemDir.Empty() ? DirectoryOf(source.path) : systemDir;
  FillNodeImages(parsed.call, choice.line, directory, images.drop, images.config);
  TakeNodeConfig(systemDir, images.config);

  const std::uint8_t port = images.config.ComPort();
  start.portIndex = port >= 1 && port <= kComPorts ? port - 1 : 0;
  // An explicit line for the port wins over what the file says.
  start.local = choice.line == CallLine::Local && !PlatformHasLine(start.portIndex);
  images.drop.SetLocalMode(start.local);
  if (choice.line == CallLine::InheritedSocket) start.socketFd = choice.descriptor;
  images.alias = ShortString(parsed.call.doorSysAlias);
  images.active = true;
  return start;
}

bool CallFromTextDropFile() { return images.active; }

const NodeConfig& TextDropNodeConfig() { return images.config; }

const DropFile& TextDropDropFile() { return images.drop; }

const ShortString& TextDropAlias() { return images.alias; }
