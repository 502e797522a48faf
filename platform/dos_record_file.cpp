// Files of fixed-size records. Reads go through a buffer of whole records,
// so a file of thousands of records costs a handful of host reads.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace {

// DOS moves at most 65535 bytes a call; the buffer holds as many whole
// records as fit in that.
constexpr std::uint32_t kMaxBufferBytes = 0xFFFF;

// The host copies a read into a page-aligned buffer noticeably faster than
// into one that starts just past an allocation header.
constexpr std::align_val_t kBufferAlignment{4096};

std::uint32_t BufferSizeFor(std::uint16_t recordSize) {
  if (recordSize == 0) return 0;
  return (kMaxBufferBytes / recordSize) * recordSize;
}

std::uint8_t* NewBuffer(std::uint32_t size) {
  return static_cast<std::uint8_t*>(::operator new[](std::max<std::uint32_t>(size, 1), kBufferAlignment,
                                                     std::nothrow));
}

void DeleteBuffer(std::uint8_t* buffer) {
  if (buffer != nullptr) ::operator delete[](buffer, kBufferAlignment);
}

void ReleaseBuffer(RecordFile& file) {
  DeleteBuffer(file.buffer);
  file.buffer = nullptr;
  file.bufferSize = 0;
  file.bufferPos = 0;
  file.bufferEnd = 0;
}

// Moves what is left to the front and reads until the buffer is full or the
// file ends.
DosError Refill(RecordFile& file) {
  std::uint32_t left = file.bufferEnd - file.bufferPos;
  if (left > 0 && file.bufferPos > 0) std::memmove(file.buffer, file.buffer + file.bufferPos, left);
  file.bufferPos = 0;
  file.bufferEnd = left;
  while (!file.atEnd && file.bufferEnd < file.bufferSize) {
    std::uint16_t got = 0;
    auto room = static_cast<std::uint16_t>(file.bufferSize - file.bufferEnd);
    if (DosError e = DosRead(file.handle, file.buffer + file.bufferEnd, room, got); e != DosError::None) return e;
    file.bufferEnd += got;
    if (got < room) file.atEnd = true;
  }
  return DosError::None;
}

// Bytes read ahead are given back to the host file, so the file position
// is where the caller believes it is.
DosError DropReadAhead(RecordFile& file) {
  std::uint32_t left = file.bufferEnd - file.bufferPos;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.atEnd = false;
  if (left == 0) return DosError::None;
  std::uint32_t position = 0;
  return DosSeek(file.handle, -static_cast<std::int32_t>(left), 1, position);
}

DosError Opened(RecordFile& file, DosHandle handle) {
  file.handle = handle;
  file.atEnd = false;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  if (file.buffer == nullptr) {
    file.bufferSize = BufferSizeFor(file.recordSize);
    file.buffer = NewBuffer(file.bufferSize);
    if (file.buffer == nullptr) {
      DosClose(handle);
      file.handle = kNoHandle;
      file.bufferSize = 0;
      return DosError::NotEnoughMemory;
    }
  }
  return DosError::None;
}

// Opening a file that is already open closes it first, as the runtime does.
void CloseIfOpen(RecordFile& file) {
  if (file.handle == kNoHandle) return;
  DosClose(file.handle);
  file.handle = kNoHandle;
}

}  // namespace

RecordFile::~RecordFile() {
  if (handle != kNoHandle) DosClose(handle);
  DeleteBuffer(buffer);
}

void AssignRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize) {
  CloseIfOpen(file);
  ReleaseBuffer(file);
  file.name = std::string(name);
  file.recordSize = recordSize;
  file.atEnd = false;
}

DosError ResetRecordFile(RecordFile& file) {
  CloseIfOpen(file);
  DosHandle handle = kNoHandle;
  if (DosError e = DosOpen(file.name, FileMode(), handle); e != DosError::None) return e;
  // Records live on a disk: a device (/dev/zero, a terminal) has no records
  // and no end, and reading one would never finish.
  if (!DosHandleIsDiskFile(handle)) {
    DosClose(handle);
    return DosError::AccessDenied;
  }
  return Opened(file, handle);
}

DosError RewriteRecordFile(RecordFile& file) {
  CloseIfOpen(file);
  DosHandle handle = kNoHandle;
  if (DosError e = DosCreate(file.name, handle); e != DosError::None) return e;
  return Opened(file, handle);
}

bool RecordFileEof(RecordFile& file, DosError* error) {
  if (error) *error = DosError::None;
  if (file.handle == kNoHandle) {
    if (error) *error = DosError::FileNotOpen;
    return true;
  }
  if (file.bufferPos < file.bufferEnd) return false;
  if (DosError e = Refill(file); e != DosError::None) {
    if (error) *error = e;
    return true;
  }
  return file.bufferPos == file.bufferEnd;
}

DosError ReadRecord(RecordFile& file, void* record) {
  if (file.handle == kNoHandle) return DosError::FileNotOpen;
  if (file.recordSize == 0) return DosError::None;
  if (file.bufferEnd - file.bufferPos < file.recordSize) {
    if (DosError e = Refill(file); e != DosError::None) return e;
  }
  std::uint32_t left = file.bufferEnd - file.bufferPos;
  if (left < file.recordSize) {
    // The tail is shorter than a record: it is handed over as far as it goes
    // and the read fails, which is what a short DOS read gives.
    std::memcpy(record, file.buffer + file.bufferPos, left);
    file.bufferPos = file.bufferEnd;
    return DosError::ShortRead;
  }
  std::memcpy(record, file.buffer + file.bufferPos, file.recordSize);
  file.bufferPos += file.recordSize;
  return DosError::None;
}

DosError WriteRecord(RecordFile& file, const void* record) {
  if (file.handle == kNoHandle) return DosError::FileNotOpen;
  if (file.recordSize == 0) return DosError::None;
  if (DosError e = DropReadAhead(file); e != DosError::None) return e;
  std::uint16_t written = 0;
  if (DosError e = DosWrite(file.handle, record, file.recordSize, written); e != DosError::None) return e;
  return written == file.recordSize ? DosError::None : DosError::ShortWrite;
}

DosError CloseRecordFile(RecordFile& file) {
  if (file.handle == kNoHandle) return DosError::FileNotOpen;
  DosError result = DosClose(file.handle);
  file.handle = kNoHandle;
  ReleaseBuffer(file);
  file.atEnd = false;
  return result;
}
