// Reading the node files and writing the drop file back. Each DOS call is
// checked at once; a failure ends the program with its error number.

#include <cstdint>
#include <span>
#include <string_view>

#include "door/node_files.h"
#include "platform/dos.h"

namespace {

void ReadOneRecord(std::string_view path, std::uint8_t fileMode, std::span<std::uint8_t> record) {
  DosHandle handle = kNoHandle;
  IoCheck(DosOpen(path, fileMode, handle), "open", path);
  std::uint16_t got = 0;
  DosError error = DosRead(handle, record.data(), static_cast<std::uint16_t>(record.size()), got);
  if (error == DosError::None && got != record.size()) error = DosError::ShortRead;
  IoCheck(error, "read", path);
  IoCheck(DosClose(handle), "close", path);
}

}  // namespace

void ReadNodeConfig(std::string_view path, std::uint8_t fileMode, NodeConfig& image) {
  image.bytes.fill(0);
  ReadOneRecord(path, fileMode, image.bytes);
}

void ReadDropFile(std::string_view path, std::uint8_t fileMode, DropFile& image) {
  image.bytes.fill(0);
  ReadOneRecord(path, fileMode, image.bytes);
}

// The BBS reads the drop file after the door: it must find the old record
// or the whole new one, never a torn one, so the record is written beside
// it and takes its place only at the close.
void WriteDropFile(std::string_view path, const DropFile& image) {
  DosHandle handle = kNoHandle;
  IoCheck(DosCreateReplacement(path, handle), "create", path);
  std::uint16_t written = 0;
  DosError error = DosWrite(handle, image.bytes.data(), static_cast<std::uint16_t>(image.bytes.size()), written);
  if (error == DosError::None && written != image.bytes.size()) error = DosError::ShortWrite;
  if (error != DosError::None) DosDiscardReplacement(handle);
  IoCheck(error, "write", path);
  IoCheck(DosClose(handle), "close", path);
}
