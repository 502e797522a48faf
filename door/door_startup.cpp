// The door kit's start-up: everything between the runtime coming up and the
// main procedure. A failure ends the program here, before the window and the
// status bar exist and before the caller has been sent a byte.

#include "door/door_startup.h"

#include <cstdint>

#include "comm/comm_error.h"
#include "comm/port_layer.h"
#include "door/capture_file.h"
#include "door/door_state.h"
#include "door/shared_text.h"
#include "door/status_bar.h"
#include "door/text_drop_start.h"
#include "door/text_ops.h"
#include "platform/bios.h"
#include "platform/com_ports.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/start_help.h"

namespace {

constexpr std::int32_t kFirstNode = 1;
constexpr std::int32_t kLastNode = 255;
constexpr std::size_t kArgumentRoom = 80;
constexpr std::size_t kSystemDirRoom = 80;

// The communications layer knows ports 1 to 8; any other number would index
// past its tables, so it is refused with a code of the door kit's own.
constexpr std::uint8_t kFirstComPort = 1;
constexpr std::uint16_t kComPortOutOfRange = 8907;

// The first open takes large buffers; it is closed at once and the port
// reopened for the run with the small ones (DTR stays up in between).
constexpr std::uint16_t kFirstReceiveSize = 2148;
constexpr std::uint16_t kFirstTransmitSize = 4096;
constexpr std::uint16_t kRunReceiveSize = 1000;
constexpr std::uint16_t kRunTransmitSize = 1000;

constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kDataBits = 8;
constexpr std::uint8_t kStopBits = 1;

// Closing must neither put back the UART's former registers nor drop DTR and
// RTS: the BBS expects the line still up when the door returns.
constexpr std::uint16_t kKeepLineOnClose = portOption::RestoreUartOnClose | portOption::DropMcrOnClose;

constexpr std::size_t kBannerWidth = 75;
constexpr std::string_view kBannerText = "UserList door kit v1.0";

constexpr std::string_view kUsageMessage = "Usage  : DOORNAME <Node Number>";
constexpr std::string_view kBadNodeMessage = "\xFE" " Invalid Node Number!";
constexpr std::string_view kNoSystemMessage =
    "\xFE" " You Must have enviroment SYSTEM set to point to your bbs path!\r\n"
    "\xFE" " Example: SET SYSTEM=C:\\BBS\\";
constexpr std::string_view kFileNotFound = "\xFE" " File Not Found: ";
constexpr std::string_view kPortFailed = "\xFE" " Failed to open port: ";

ShortString Banner() {
  ShortString banner;
  banner.SetLength((kBannerWidth - kBannerText.size()) / 2);
  banner += kBannerText;
  banner.SetLength(kBannerWidth);
  return banner;
}

ShortString NodeText() { return IntToStr(door.nodeNumber); }

// No banner and no clearing: the port message is one line under whatever
// the screen shows.
[[noreturn]] void PortFailure(std::uint16_t code) {
  const ShortString message = ShortString(kPortFailed) + IntToStr(code);
  ConsoleWriteLine(message);
  ReportWithoutTerminal(message.View());
  ExplainPortFailure(door.nodeConfig.ComPort(), code);
  Halt(0);
}

// FatalStartError's screen without its end, for the failures whose message
// the host can say more about.
void ShowStartError(const ShortString& message) {
  ConsoleClearWindow();
  ConsoleWriteLine(Banner());
  ConsoleWriteLine(ShortString(std::string(kBannerWidth, '-')));
  ConsoleWriteLine(message);
  // The banner is the screen's; the message is what a sysop without one
  // needs to read.
  ReportWithoutTerminal(message.View());
}

[[noreturn]] void FileNotFound(const ShortString& path, const ShortString& shown) {
  ShowStartError(ShortString(kFileNotFound) + shown);
  ExplainMissingFile(path.View());
  Halt(0);
}

void RefuseUnknownComPort() {
  const std::uint8_t comPort = door.nodeConfig.ComPort();
  if (comPort < kFirstComPort || comPort > kComPorts) PortFailure(kComPortOutOfRange);
}

// After each open the line stays up across a close, and DTR and RTS are
// raised for the caller's modem.
void KeepLineUp() {
  PortClearOptions(door.port, kKeepLineOnClose);
  PortSetDtr(door.port, true);
  PortSetRts(door.port, true);
}

void ReadNodeNumber() {
  if (ParamCount() < 1) FatalStartError(kUsageMessage);
  const std::int32_t node = NodeNumberArgument();
  if (node == 0) FatalStartError(kBadNodeMessage);
  door.nodeNumber = static_cast<std::uint8_t>(node);
}

void ReadSystemDir() {
  door.systemDir = SystemDirSetting();
  if (door.systemDir.Empty()) {
    ShowStartError(kNoSystemMessage);
    ExplainMissingSystem();
    Halt(0);
  }
}

void ReadNodeFiles() {
  const ShortString configPath = door.systemDir + kConfigFileName + NodeText();
  if (!FileExists(configPath)) FileNotFound(configPath, UpperCase(door.systemDir) + kConfigFileName + NodeText());
  ReadNodeConfig(configPath.View(), kFileModeDenyNoneRw, door.nodeConfig);

  const ShortString dataDir = door.nodeConfig.DataDir();
  const ShortString dropPath = dataDir + kDropFileName + NodeText();
  if (!FileExists(dropPath)) FileNotFound(dropPath, UpperCase(dataDir) + kDropFileName + NodeText());
  ReadDropFile(dropPath.View(), kFileModeDefault, door.dropFile);
}

void SetUpPort() {
  RefuseUnknownComPort();
  door.port = nullptr;
  door.portIndex = static_cast<std::uint8_t>(door.nodeConfig.ComPort() - 1);
  // A 0 in any of the three keeps the layer's default for the port; the
  // numbers are narrowed as the port layer's parameters take them.
  PortSetResources(door.portIndex, static_cast<std::uint16_t>(StrToInt(door.nodeConfig.ComBase())),
                   door.nodeConfig.ComIrq(), static_cast<std::uint8_t>(StrToInt(door.nodeConfig.ComVector())));
  PortOpen(door.port, door.portIndex, kFirstReceiveSize, kFirstTransmitSize);
  door.portError = commError;
  if (door.portError != 0) PortFailure(door.portError);
  KeepLineUp();
  OpenDoorPort();
}

void SetUpWindow() {
  const bool statusBar = door.dropFile.StatusBarOn();
  door.cursorColumn = ConsoleColumn();
  door.cursorRow = ConsoleRow();
  door.screenRows = ConsoleLastRow();
  ConsoleSetWindow(1, WindowTop(), kScreenColumns, door.screenRows);

  door.refreshStamp = BiosTickCount();
  door.lastKeyStamp = BiosTickCount();
  door.warnedTwoMinutes = 0;

  if (statusBar) {
    DrawStatusBar(barMode::Paint);
    DrawStatusBar(barMode::Whole);
    // The same screen row as before: the window now starts below the bar.
    // A row above the window wraps to a large number and the move is ignored.
    ConsoleGoTo(door.cursorColumn, static_cast<std::uint8_t>(door.cursorRow - kBarRows));
  } else {
    ConsoleGoTo(door.cursorColumn, static_cast<std::uint8_t>(door.cursorRow - 1));
    ConsoleWriteLine();
  }
}

// A host's text drop file was read before the platform came up; its images
// stand in for the node files, and SYSTEM is needed only for a CONFIG.<node>.
void TakeTextDropImages() {
  door.systemDir = SystemDirSetting();
  door.nodeConfig = TextDropNodeConfig();
  door.dropFile = TextDropDropFile();
}

}  // namespace

ShortString SystemDirSetting() {
  ShortString dir = GetEnv("SYSTEM").Sub(0, kSystemDirRoom);
  if (!dir.Empty() && dir.Last() != '\\' && dir.Length() < kSystemDirRoom) dir += '\\';
  return dir;
}

std::int32_t NodeNumberArgument() {
  const std::int32_t node = StrToInt(ParamStr(1).Sub(0, kArgumentRoom));
  return node >= kFirstNode && node <= kLastNode ? node : 0;
}

void InitDoor() {
  door.sharedText = SharedTextOperations{
      .read = SharedRead,
      .write = SharedWrite,
      .appendSeek = SharedAppendSeek,
      .flush = SharedFlush,
      .close = SharedClose,
  };
  door.startStamp = BiosTickCount();
  StartDoor();
}

void StartDoor() {
  ReadNodeNumber();
  if (CallFromTextDropFile()) {
    TakeTextDropImages();
  } else {
    ReadSystemDir();
    ReadNodeFiles();
  }
  // Before the capture file: a local call the host cannot take ends with
  // nothing of the BBS touched.
  if (door.dropFile.LocalMode()) NoteLocalCall();
  if (door.dropFile.CaptureOn()) OpenCaptureFile();
  if (!door.dropFile.LocalMode()) SetUpPort();
  door.terminalMode = door.dropFile.Graphics() == kAnsiMode ? kAnsiMode : kAsciiMode;
  SetUpWindow();
}

void OpenDoorPort() {
  if (door.dropFile.LocalMode()) return;
  if (door.port != nullptr) PortClose(door.port);
  RefuseUnknownComPort();
  door.portIndex = static_cast<std::uint8_t>(door.nodeConfig.ComPort() - 1);
  PortOpen(door.port, door.portIndex, kRunReceiveSize, kRunTransmitSize);
  door.portError = commError;
  if (door.portError != 0) PortFailure(door.portError);
  // A speed the layer refuses leaves the port as the open set it; the call
  // goes on either way.
  PortSetLine(door.port, door.dropFile.BaudRate(), kNoParity, kDataBits, kStopBits);
  KeepLineUp();
}

void FatalStartError(const ShortString& message) {
  ShowStartError(message);
  Halt(0);
}
