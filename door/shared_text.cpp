// The door's own text-file driver. Only the device level lives here; lines,
// the end-of-file test and the buffer are the platform's text files. The open
// hands the process-wide file-open mode byte to DOS, so a file shown while
// that byte asks for deny-none sharing stays open to the other nodes.

#include "door/shared_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "door/door_state.h"

namespace {

constexpr std::uint8_t kEndOfFileMark = 26;  // Ctrl-Z: text ends at it
// An append looks for an end-of-file mark in this many bytes at the end.
constexpr std::uint32_t kAppendScanBytes = 128;

namespace seekFrom {
constexpr std::uint8_t Start = 0;
constexpr std::uint8_t End = 2;
}  // namespace seekFrom

// Before InitDoor has filled the door's table (tools, tests of the driver on
// its own) the driver's own operations stand in for an empty slot.
TextFunction Installed(TextFunction fromTable, TextFunction own) { return fromTable ? fromTable : own; }

DosError OpenHandle(TextFile& file, DosHandle& handle) {
  if (file.mode == TextMode::Output) return DosCreate(file.name, handle);
  return DosOpen(file.name, FileMode(), handle);
}

}  // namespace

// The platform's binding with the door's own open in its place: the same
// closed state, 128-byte buffer and name (refused over 255 characters).
DosError AssignSharedText(TextFile& file, std::string_view name) {
  const DosError error = AssignText(file, name);
  if (error == DosError::None) file.openFunction = SharedOpen;
  return error;
}

DosError SharedOpen(TextFile& file) {
  const SharedTextOperations& table = door.sharedText;
  DosHandle handle = kNoHandle;
  DosError error = OpenHandle(file, handle);
  if (error == DosError::FileNotFound && file.mode == TextMode::AppendPending) {
    // Appending to a file that is not there creates it.
    file.mode = TextMode::Output;
    error = OpenHandle(file, handle);
  }
  if (error != DosError::None) return error;

  file.handle = handle;
  file.closeFunction = Installed(table.close, SharedClose);
  if (file.mode == TextMode::AppendPending) {
    error = Installed(table.appendSeek, SharedAppendSeek)(file);
    if (error != DosError::None) {
      // The open as a whole failed, so the handle must not stay behind.
      DosClose(file.handle);
      file.handle = kNoHandle;
      return error;
    }
    file.mode = TextMode::Output;
  }
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.inOutFunction =
      file.mode == TextMode::Input ? Installed(table.read, SharedRead) : Installed(table.write, SharedWrite);
  file.flushFunction = Installed(table.flush, SharedFlush);
  return DosError::None;
}

DosError SharedRead(TextFile& file) {
  std::uint16_t got = 0;
  if (DosError error = DosRead(file.handle, file.buffer, file.bufferSize, got); error != DosError::None) {
    return error;
  }
  file.bufferPos = 0;
  file.bufferEnd = got;
  return DosError::None;
}

// A call with nothing waiting writes zero bytes, which DOS takes as "cut the
// file here"; the append seek relies on that.
DosError SharedWrite(TextFile& file) {
  std::uint16_t written = 0;
  const std::uint16_t waiting = file.bufferPos;
  if (DosError error = DosWrite(file.handle, file.buffer, waiting, written); error != DosError::None) {
    return error;
  }
  // DOS reports a full disk as a short count, not as an error.
  if (written != waiting) return DosError::ShortWrite;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  return DosError::None;
}

DosError SharedAppendSeek(TextFile& file) {
  std::uint32_t size = 0;
  if (DosError error = DosSeek(file.handle, 0, seekFrom::End, size); error != DosError::None) return error;
  // The scan must reach the last byte, or the file pointer would be left
  // short of the end and appended text would overwrite what follows.
  const std::uint32_t scan = std::min<std::uint32_t>(kAppendScanBytes, file.bufferSize);
  const std::uint32_t from = size > scan ? size - scan : 0;
  std::uint32_t position = 0;
  if (DosError error = DosSeek(file.handle, static_cast<std::int32_t>(from), seekFrom::Start, position);
      error != DosError::None) {
    return error;
  }
  if (DosError error = SharedRead(file); error != DosError::None) return error;

  for (std::uint16_t k = file.bufferEnd; k > 0; --k) {
    if (file.buffer[k - 1] != kEndOfFileMark) continue;
    const std::uint32_t mark = from + (k - 1u);
    if (DosError error = DosSeek(file.handle, static_cast<std::int32_t>(mark), seekFrom::Start, position);
        error != DosError::None) {
      return error;
    }
    file.bufferPos = 0;
    return SharedWrite(file);
  }
  return DosError::None;
}

DosError SharedFlush(TextFile&) { return DosError::None; }

DosError SharedClose(TextFile& file) {
  if (DosError error = DosClose(file.handle); error != DosError::None) return error;
  file.handle = kNoHandle;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.mode = TextMode::Closed;
  return DosError::None;
}
