#pragma once
// The host BBS's node configuration (CONFIG.<node>) and door drop file
// (KVDOOR.<node>), kept as whole byte images. Fields are read and set in
// place at their fixed offsets; every byte no accessor names is left exactly
// as the host BBS wrote it, so a write-back differs only where the run
// changed a field.
//
// Strings without a fixed room are capped at the next field in use. Flags
// read as on for any byte but 0; setting one stores 1 or 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

constexpr std::size_t kNodeConfigSize = 10000;
constexpr std::size_t kDropFileSize = 1453;
constexpr std::size_t kSysopMacroCount = 20;

struct NodeConfig {
  std::array<std::uint8_t, kNodeConfigSize> bytes{};

  ShortString DataDir() const;
  void SetDataDir(const ShortString& text);
  ShortString CaptureDir() const;
  void SetCaptureDir(const ShortString& text);
  std::uint8_t ComIrq() const;
  void SetComIrq(std::uint8_t value);
  ShortString ComVector() const;
  void SetComVector(const ShortString& text);
  ShortString ComBase() const;
  void SetComBase(const ShortString& text);
  std::uint8_t ComPort() const;
  void SetComPort(std::uint8_t value);
  std::uint8_t BarForeground() const;
  void SetBarForeground(std::uint8_t value);
  std::uint8_t BarBackground() const;
  void SetBarBackground(std::uint8_t value);
  std::uint8_t BarAlertForeground() const;
  void SetBarAlertForeground(std::uint8_t value);
  bool LocalColourOff() const;
  void SetLocalColourOff(bool on);
  // Entry k, 0-based (0-9 Shift-F1..F10, 10-19 Ctrl-F1..F10); an index of 20
  // or more reads as the empty text and is not stored.
  ShortString SysopMacro(std::size_t k) const;
  void SetSysopMacro(std::size_t k, const ShortString& text);
};

struct DropFile {
  std::array<std::uint8_t, kDropFileSize> bytes{};

  ShortString UserName() const;
  void SetUserName(const ShortString& text);
  ShortString UserInfo() const;
  void SetUserInfo(const ShortString& text);
  ShortString ConfAccess() const;
  void SetConfAccess(const ShortString& text);
  std::uint8_t PageLength() const;
  void SetPageLength(std::uint8_t value);
  std::uint8_t SecurityLevel() const;
  void SetSecurityLevel(std::uint8_t value);
  std::int32_t UploadCount() const;
  void SetUploadCount(std::int32_t value);
  std::int32_t DownloadCount() const;
  void SetDownloadCount(std::int32_t value);
  double UploadAmount() const;
  void SetUploadAmount(double amount);
  double DownloadAmount() const;
  void SetDownloadAmount(double amount);
  std::int32_t SecondsLeft() const;
  void SetSecondsLeft(std::int32_t value);
  bool Chatted() const;
  void SetChatted(bool on);
  bool CarrierLost() const;
  void SetCarrierLost(bool on);
  bool FlagS() const;
  void SetFlagS(bool on);
  bool FlagC() const;
  void SetFlagC(bool on);
  bool StatusBarOn() const;
  void SetStatusBarOn(bool on);
  bool CaptureOn() const;
  void SetCaptureOn(bool on);
  bool FlagF() const;
  void SetFlagF(bool on);
  bool PageRequest() const;
  void SetPageRequest(bool on);
  ShortString Graphics() const;
  void SetGraphics(const ShortString& text);
  bool LocalMode() const;
  void SetLocalMode(bool on);
  ShortString UsersCnfDir() const;
  void SetUsersCnfDir(const ShortString& text);
  std::int32_t BaudRate() const;
  void SetBaudRate(std::int32_t value);
};

// Field offsets and the room of each string, for code that needs to know
// where a field lies (tests comparing images byte by byte, bbsgen).
namespace node_config_layout {
constexpr std::size_t dataDir = 174, dataDirRoom = 723 - 175;
constexpr std::size_t captureDir = 723, captureDirRoom = 845 - 724;
constexpr std::size_t comIrq = 845;
constexpr std::size_t comVector = 846, comVectorRoom = 3;
constexpr std::size_t comBase = 850, comBaseRoom = 6;
constexpr std::size_t comPort = 857;
constexpr std::size_t barForeground = 1546;
constexpr std::size_t barBackground = 1547;
constexpr std::size_t barAlertForeground = 1548;
constexpr std::size_t localColourOff = 1553;
constexpr std::size_t sysopMacros = 2313, sysopMacroStride = 66, sysopMacroRoom = 65;
}  // namespace node_config_layout

namespace drop_file_layout {
constexpr std::size_t userName = 0, userNameRoom = 30;
constexpr std::size_t userInfo = 31, userInfoRoom = 202 - 32;
constexpr std::size_t confAccess = 202, confAccessRoom = 210 - 203;
constexpr std::size_t pageLength = 210;
constexpr std::size_t securityLevel = 214;
constexpr std::size_t uploadCount = 227;
constexpr std::size_t downloadCount = 231;
constexpr std::size_t uploadAmount = 235;
constexpr std::size_t downloadAmount = 243;
constexpr std::size_t secondsLeft = 368;
constexpr std::size_t chatted = 737;
constexpr std::size_t carrierLost = 740;
constexpr std::size_t flagS = 754;
constexpr std::size_t flagC = 755;
constexpr std::size_t statusBarOn = 756;
constexpr std::size_t captureOn = 757;
constexpr std::size_t flagF = 758;
constexpr std::size_t pageRequest = 760;
constexpr std::size_t graphics = 761, graphicsRoom = 3;
constexpr std::size_t localMode = 765;
constexpr std::size_t usersCnfDir = 766, usersCnfDirRoom = 1114 - 767;
constexpr std::size_t baudRate = 1114;
}  // namespace drop_file_layout

// The node files' names: CONFIG in the BBS directory, the drop file in
// dataDir, each after a backslash and before the node number.
constexpr std::string_view kConfigFileName = "\\CONFIG.";
constexpr std::string_view kDropFileName = "\\KVDOOR.";

// DOS file-open mode bytes for the reads below.
constexpr std::uint8_t kFileModeDefault = 0x02;     // read/write, compatibility sharing
constexpr std::uint8_t kFileModeDenyNoneRw = 0x42;  // read/write, deny none

// One record from offset 0 of the named file (a DOS path), opened with the
// given access byte; the image is zero-filled first. A longer file is fine;
// a shorter one ends the program with I/O error 100, and any other failure
// with its DOS error number, through the run-time error report.
void ReadNodeConfig(std::string_view path, std::uint8_t fileMode, NodeConfig& image);
void ReadDropFile(std::string_view path, std::uint8_t fileMode, DropFile& image);

// Creates the file anew (truncating an existing one) and writes the image as
// exactly one record. Failures end the program as above (short write 101).
void WriteDropFile(std::string_view path, const DropFile& image);
