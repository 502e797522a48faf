// Field accessors of the node configuration and drop file images.

#include "door/node_files.h"

#include "door/record_bytes.h"

namespace rb = record_bytes;
namespace nc = node_config_layout;
namespace df = drop_file_layout;

// The getters here decode from the image at each call and return a copy, so changing the returned
// text leaves the record alone until the setter is called. This directory is joined straight to
// the drop file's name at start-up and shutdown, so the stored text must bring its own trailing
// backslash.
ShortString NodeConfig::DataDir() const { return rb::ReadString(bytes, nc::dataDir, nc::dataDirRoom); }
void NodeConfig::SetDataDir(const ShortString& text) { rb::WriteString(bytes, nc::dataDir, nc::dataDirRoom, text); }

// Unlike DataDir, stored without a trailing backslash, since OpenCaptureFile adds one: C:\CAP on
// node 3 gives C:\CAP\KVCAP3.CAP.
ShortString NodeConfig::CaptureDir() const { return rb::ReadString(bytes, nc::captureDir, nc::captureDirRoom); }
void NodeConfig::SetCaptureDir(const ShortString& text) { rb::WriteString(bytes, nc::captureDir, nc::captureDirRoom, text); }

std::uint8_t NodeConfig::ComIrq() const { return rb::ReadByte(bytes, nc::comIrq); }
void NodeConfig::SetComIrq(std::uint8_t value) { rb::WriteByte(bytes, nc::comIrq, value); }

// Kept as text; SetUpPort converts it and cuts the number to 8 bits, so 300 would arrive as 44,
// and 256 as 0, which selects the port layer's default.
ShortString NodeConfig::ComVector() const { return rb::ReadString(bytes, nc::comVector, nc::comVectorRoom); }
void NodeConfig::SetComVector(const ShortString& text) { rb::WriteString(bytes, nc::comVector, nc::comVectorRoom, text); }

// Also text, but cut to 16 bits by SetUpPort, so the number must not exceed 65535.
ShortString NodeConfig::ComBase() const { return rb::ReadString(bytes, nc::comBase, nc::comBaseRoom); }
void NodeConfig::SetComBase(const ShortString& text) { rb::WriteString(bytes, nc::comBase, nc::comBaseRoom, text); }

// Counted from 1: start-up refuses anything outside 1 to 8 and then subtracts 1 for
// door.portIndex, so port 1 becomes index 0. No range check is made here.
std::uint8_t NodeConfig::ComPort() const { return rb::ReadByte(bytes, nc::comPort); }
void NodeConfig::SetComPort(std::uint8_t value) { rb::WriteByte(bytes, nc::comPort, value); }

std::uint8_t NodeConfig::BarForeground() const { return rb::ReadByte(bytes, nc::barForeground); }
void NodeConfig::SetBarForeground(std::uint8_t value) { rb::WriteByte(bytes, nc::barForeground, value); }

std::uint8_t NodeConfig::BarBackground() const { return rb::ReadByte(bytes, nc::barBackground); }
void NodeConfig::SetBarBackground(std::uint8_t value) { rb::WriteByte(bytes, nc::barBackground, value); }

std::uint8_t NodeConfig::BarAlertForeground() const { return rb::ReadByte(bytes, nc::barAlertForeground); }
void NodeConfig::SetBarAlertForeground(std::uint8_t value) { rb::WriteByte(bytes, nc::barAlertForeground, value); }

// As with the other flags below, any byte but 0 reads as on while the setter stores exactly 1, so
// reading a 255 and setting it back changes the byte.
bool NodeConfig::LocalColourOff() const { return rb::ReadByte(bytes, nc::localColourOff) != 0; }
void NodeConfig::SetLocalColourOff(bool on) { rb::WriteByte(bytes, nc::localColourOff, on ? 1 : 0); }
// Macros count from 0 and sit a fixed stride apart, so k = 2 starts two strides past the table's
// start. An index past the table gives an empty text, which a caller can't tell from an empty
// macro.
ShortString NodeConfig::SysopMacro(std::size_t k) const {
  if (k >= kSysopMacroCount) return ShortString();
  return rb::ReadString(bytes, nc::sysopMacros + nc::sysopMacroStride * k, nc::sysopMacroRoom);
}
void NodeConfig::SetSysopMacro(std::size_t k, const ShortString& text) {
  // Dropped without a report; otherwise the offset would run past the table and overwrite whatever
  // follows it in the record.
  if (k >= kSysopMacroCount) return;
  // The offset must stay the same sum as in SysopMacro, or a macro would be written where the
  // reader doesn't look.
  rb::WriteString(bytes, nc::sysopMacros + nc::sysopMacroStride * k, nc::sysopMacroRoom, text);
}

// The drop file's setters change only the image in memory; the BBS sees the new values once
// WriteDropFile has written the whole record.
ShortString DropFile::UserName() const { return rb::ReadString(bytes, df::userName, df::userNameRoom); }
void DropFile::SetUserName(const ShortString& text) { rb::WriteString(bytes, df::userName, df::userNameRoom, text); }

ShortString DropFile::UserInfo() const { return rb::ReadString(bytes, df::userInfo, df::userInfoRoom); }
void DropFile::SetUserInfo(const ShortString& text) { rb::WriteString(bytes, df::userInfo, df::userInfoRoom, text); }

ShortString DropFile::ConfAccess() const { return rb::ReadString(bytes, df::confAccess, df::confAccessRoom); }
void DropFile::SetConfAccess(const ShortString& text) { rb::WriteString(bytes, df::confAccess, df::confAccessRoom, text); }

std::uint8_t DropFile::PageLength() const { return rb::ReadByte(bytes, df::pageLength); }
void DropFile::SetPageLength(std::uint8_t value) { rb::WriteByte(bytes, df::pageLength, value); }

std::uint8_t DropFile::SecurityLevel() const { return rb::ReadByte(bytes, df::securityLevel); }
void DropFile::SetSecurityLevel(std::uint8_t value) { rb::WriteByte(bytes, df::securityLevel, value); }

std::int32_t DropFile::UploadCount() const { return rb::ReadInt32(bytes, df::uploadCount); }
void DropFile::SetUploadCount(std::int32_t value) { rb::WriteInt32(bytes, df::uploadCount, value); }

std::int32_t DropFile::DownloadCount() const { return rb::ReadInt32(bytes, df::downloadCount); }
void DropFile::SetDownloadCount(std::int32_t value) { rb::WriteInt32(bytes, df::downloadCount, value); }

double DropFile::UploadAmount() const { return rb::ReadDouble(bytes, df::uploadAmount); }
void DropFile::SetUploadAmount(double amount) { rb::WriteDouble(bytes, df::uploadAmount, amount); }

double DropFile::DownloadAmount() const { return rb::ReadDouble(bytes, df::downloadAmount); }
void DropFile::SetDownloadAmount(double amount) { rb::WriteDouble(bytes, df::downloadAmount, amount); }

// ShutdownDoor sets this just before it writes the record; a value set after that write would stay
// in memory.
std::int32_t DropFile::SecondsLeft() const { return rb::ReadInt32(bytes, df::secondsLeft); }
void DropFile::SetSecondsLeft(std::int32_t value) { rb::WriteInt32(bytes, df::secondsLeft, value); }

bool DropFile::Chatted() const { return rb::ReadByte(bytes, df::chatted) != 0; }
void DropFile::SetChatted(bool on) { rb::WriteByte(bytes, df::chatted, on ? 1 : 0); }

bool DropFile::CarrierLost() const { return rb::ReadByte(bytes, df::carrierLost) != 0; }
void DropFile::SetCarrierLost(bool on) { rb::WriteByte(bytes, df::carrierLost, on ? 1 : 0); }

bool DropFile::FlagS() const { return rb::ReadByte(bytes, df::flagS) != 0; }
void DropFile::SetFlagS(bool on) { rb::WriteByte(bytes, df::flagS, on ? 1 : 0); }

bool DropFile::FlagC() const { return rb::ReadByte(bytes, df::flagC) != 0; }
void DropFile::SetFlagC(bool on) { rb::WriteByte(bytes, df::flagC, on ? 1 : 0); }

bool DropFile::StatusBarOn() const { return rb::ReadByte(bytes, df::statusBarOn) != 0; }
void DropFile::SetStatusBarOn(bool on) { rb::WriteByte(bytes, df::statusBarOn, on ? 1 : 0); }

// Setting the flag opens or closes nothing by itself. StartDoor looks at it to open the capture
// file and ShutdownDoor to close it; if it is turned off in between, the exit procedure in
// capture_file.cpp closes the file.
bool DropFile::CaptureOn() const { return rb::ReadByte(bytes, df::captureOn) != 0; }
void DropFile::SetCaptureOn(bool on) { rb::WriteByte(bytes, df::captureOn, on ? 1 : 0); }

bool DropFile::FlagF() const { return rb::ReadByte(bytes, df::flagF) != 0; }
void DropFile::SetFlagF(bool on) { rb::WriteByte(bytes, df::flagF, on ? 1 : 0); }

bool DropFile::PageRequest() const { return rb::ReadByte(bytes, df::pageRequest) != 0; }
void DropFile::SetPageRequest(bool on) { rb::WriteByte(bytes, df::pageRequest, on ? 1 : 0); }

// A length byte over the room is taken as the host BBS's own reader takes
// it, so an overlong "ANSI" is not mistaken for "ANS". The text stays inside
// the image: 255 characters from offset 762 end well before its last byte.
ShortString DropFile::Graphics() const {
  // With the length byte at 762, the longest text fills 763 to 1017, so the image needs at least
  // 762 + 1 + 255 = 1018 bytes. Moving the field nearer the end stops the build here.
  static_assert(df::graphics + 1 + ShortString::kMaxLength <= kDropFileSize);
  // A stored "ANSI" comes back with all four characters, differs from kAnsiMode, and StartDoor
  // therefore picks "ASC".
  return rb::ReadString(bytes, df::graphics, ShortString::kMaxLength);
}
// Bounded by the field's own room, unlike the read: a write up to 255 characters wide would reach
// into the bytes after the field.
void DropFile::SetGraphics(const ShortString& text) { rb::WriteString(bytes, df::graphics, df::graphicsRoom, text); }

bool DropFile::LocalMode() const { return rb::ReadByte(bytes, df::localMode) != 0; }
void DropFile::SetLocalMode(bool on) { rb::WriteByte(bytes, df::localMode, on ? 1 : 0); }

ShortString DropFile::UsersCnfDir() const { return rb::ReadString(bytes, df::usersCnfDir, df::usersCnfDirRoom); }
void DropFile::SetUsersCnfDir(const ShortString& text) { rb::WriteString(bytes, df::usersCnfDir, df::usersCnfDirRoom, text); }

// A full 32 bits, as a speed such as 115200 exceeds the 65535 that 16 bits can hold. OpenDoorPort
// hands it to PortSetLine unchecked.
std::int32_t DropFile::BaudRate() const { return rb::ReadInt32(bytes, df::baudRate); }
void DropFile::SetBaudRate(std::int32_t value) { rb::WriteInt32(bytes, df::baudRate, value); }
