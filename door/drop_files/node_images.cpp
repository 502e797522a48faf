// The door kit's node images, filled from a text drop file's call.

#include "door/drop_files/text_drop_file.h"
#include "platform/com_ports.h"

namespace {

// The status bar as a fresh node of our own format shows it: white on blue,
// the paging caller's name in light red.
constexpr std::uint8_t kBarForeground = 15;
constexpr std::uint8_t kBarBackground = 1;
constexpr std::uint8_t kBarAlertForeground = 12;

}  // namespace

std::string CallerName(const TextDropCall& call) { return call.alias.empty() ? call.realName : call.alias; }

void FillNodeImages(const TextDropCall& call, CallLine line, const ShortString& directory, DropFile& drop,
                    NodeConfig& config) {
  drop.bytes.fill(0);
  drop.SetUserName(ShortString(CallerName(call)));
  drop.SetUserInfo(ShortString(call.location));
  drop.SetPageLength(static_cast<std::uint8_t>(call.pageLength));
  drop.SetSecurityLevel(static_cast<std::uint8_t>(call.securityLevel));
  drop.SetSecondsLeft(call.secondsLeft);
  drop.SetStatusBarOn(true);
  drop.SetGraphics(call.ansi ? "ANS" : "ASC");
  drop.SetLocalMode(line == CallLine::Local);
  drop.SetUsersCnfDir(directory);
  drop.SetBaudRate(call.baud);

  config.bytes.fill(0);
  config.SetDataDir(directory);
  config.SetCaptureDir(directory);
  // The door has COM1 to COM8; the caller of a host on Linux is on the
  // standard streams whatever port the file names.
  const bool namesPort =
      call.format != TextDropFormat::Door32Sys && call.commHandle >= 1 && call.commHandle <= kComPorts;
  config.SetComPort(static_cast<std::uint8_t>(namesPort ? call.commHandle : 1));
  config.SetBarForeground(kBarForeground);
  config.SetBarBackground(kBarBackground);
  config.SetBarAlertForeground(kBarAlertForeground);
}
