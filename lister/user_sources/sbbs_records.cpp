// Reading Synchronet's user base while the BBS runs: its records a block at
// a time, each block's byte range under a shared lock for the read alone.

#include <algorithm>
#include <array>
#include <cstdint>

#include "lister/user_sources/sbbs_user_base.h"

namespace {

constexpr std::uint8_t kReadOnly = 0x40;  // read access, deny none: the BBS has it open
constexpr std::uint32_t kBlockRoom = 65535;  // one DOS read

// Many records a lock: a lock per record would cost more than the reading.
// The BBS locks a single record at a time, for as long as it takes to
// rewrite it, so a block it has to wait for is free again at once.
std::array<std::uint8_t, kBlockRoom> block;

// `count` bytes at `offset` into `to`, under a shared lock of that range.
DosError ReadLocked(DosHandle handle, std::uint32_t offset, std::uint32_t count, std::uint8_t* to) {
  if (DosError e = DosLockRegion(handle, offset, count); e != DosError::None) return e;
  std::uint32_t position = 0;
  std::uint16_t got = 0;
  DosError e = DosSeek(handle, static_cast<std::int32_t>(offset), 0, position);
  if (e == DosError::None) e = DosRead(handle, to, static_cast<std::uint16_t>(count), got);
  const DosError unlocked = DosUnlockRegion(handle, offset, count);
  if (e == DosError::None && got < count) e = DosError::ShortRead;  // the file shrank under us
  return e != DosError::None ? e : unlocked;
}

bool BeginsWithNumberAndTab(std::span<const std::uint8_t> record) {
  std::size_t digits = 0;
  while (digits < record.size() && record[digits] >= '0' && record[digits] <= '9') ++digits;
  return digits > 0 && digits < record.size() && record[digits] == '\t';
}

void ReadBlock(SbbsUserReader& reader) {
  const std::uint32_t perBlock = kBlockRoom / reader.recordSize;
  reader.blockFirst = reader.nextRecord;
  reader.blockCount = std::min(perBlock, reader.records - reader.blockFirst);
  IoCheck(ReadLocked(reader.handle, reader.blockFirst * reader.recordSize, reader.blockCount * reader.recordSize,
                     block.data()),
          "read", reader.name);
}

}  // namespace

bool DetectSbbsFormat(std::span<const std::uint8_t> firstRecord, std::uint64_t fileSize, SbbsFormat& format) {
  if (fileSize == 0) {
    format = SbbsFormat::UserTab;
    return true;
  }
  if (firstRecord.size() >= kUserTabRecordSize && firstRecord[kUserTabRecordSize - 1] == '\n' &&
      BeginsWithNumberAndTab(firstRecord)) {
    format = SbbsFormat::UserTab;
    return true;
  }
  if (firstRecord.size() >= kUserDatRecordSize && firstRecord[kUserDatRecordSize - 2] == '\r' &&
      firstRecord[kUserDatRecordSize - 1] == '\n') {
    format = SbbsFormat::UserDat;
    return true;
  }
  return false;
}

DosError OpenSbbsUserBase(SbbsUserReader& reader, std::string_view path, bool& notSbbs) {
  notSbbs = false;
  reader = SbbsUserReader{};
  reader.name = std::string(path);
  if (DosError e = DosOpen(path, kReadOnly, reader.handle); e != DosError::None) return e;
  std::uint32_t size = 0;
  DosError e = DosSeek(reader.handle, 0, 2, size);
  const std::uint32_t first = std::min(size, kUserTabRecordSize);
  if (e == DosError::None && first > 0) e = ReadLocked(reader.handle, 0, first, block.data());
  if (e == DosError::None && !DetectSbbsFormat(std::span(block.data(), first), size, reader.format)) {
    notSbbs = true;
  }
  if (e != DosError::None || notSbbs) {
    (void)DosClose(reader.handle);
    reader.handle = kNoHandle;
    return e;
  }
  reader.recordSize = reader.format == SbbsFormat::UserTab ? kUserTabRecordSize : kUserDatRecordSize;
  // A record being added at the end is not whole yet; the next run lists it.
  reader.records = size / reader.recordSize;
  return DosError::None;
}

bool NextUser(SbbsUserReader& reader, UserEntry& entry) {
  while (reader.nextRecord < reader.records) {
    if (reader.nextRecord >= reader.blockFirst + reader.blockCount) ReadBlock(reader);
    const std::uint32_t index = reader.nextRecord++;
    const std::span<const std::uint8_t> record(block.data() + (index - reader.blockFirst) * reader.recordSize,
                                               reader.recordSize);
    const bool listed = reader.format == SbbsFormat::UserTab ? ReadUserTabRecord(record, index + 1, entry)
                                                             : ReadUserDatRecord(record, entry);
    if (listed) return true;
  }
  return false;
}

void CloseSbbsUserBase(SbbsUserReader& reader) {
  if (reader.handle == kNoHandle) return;
  const DosHandle handle = reader.handle;
  reader.handle = kNoHandle;
  IoCheck(DosClose(handle), "close", reader.name);
}
