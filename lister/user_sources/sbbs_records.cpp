// Reading Synchronet's user base while the BBS runs: its records through
// the read buffer of a file of records, each piece of it read under a
// shared lock of its byte range, the lock let go before the records are
// parsed.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "lister/record_in_place.h"
#include "lister/user_sources/sbbs_user_base.h"

namespace {

constexpr std::uint8_t kReadOnly = 0x40;  // read access, deny none: the BBS has it open

// `count` bytes at `offset` into `to`, under a shared lock of that range.
DosError ReadLocked(DosHandle handle, std::uint32_t offset, std::uint32_t count, std::uint8_t* to) {
  if (DosError e = DosLockRegion(handle, offset, count); e != DosError::None) return e;
  std::uint32_t position = 0;
  std::uint16_t got = 0;
  DosError e = DosSeek(handle, static_cast<std::int32_t>(offset), 0, position);
  if (e == DosError::None) e = DosRead(handle, to, static_cast<std::uint16_t>(count), got);
  const DosError unlocked = DosUnlockRegion(handle, offset, count);
  if (e == DosError::None && got < count) e = DosError::ShortRead;
  return e != DosError::None ? e : unlocked;
}

bool BeginsWithNumberAndTab(std::span<const std::uint8_t> record) {
  std::size_t digits = 0;
  while (digits < record.size() && record[digits] >= '0' && record[digits] <= '9') ++digits;
  return digits > 0 && digits < record.size() && record[digits] == '\t';
}

// The size of the file and its format from its first record, through the
// reader's handle for single records, which stays open.
DosError Survey(SbbsUserReader& reader, std::string_view path, std::uint32_t& size, bool& notSbbs) {
  if (DosError e = DosOpen(path, kReadOnly, reader.recordHandle); e != DosError::None) return e;
  std::array<std::uint8_t, kUserTabRecordSize> first{};
  DosError e = DosSeek(reader.recordHandle, 0, 2, size);
  const std::uint32_t firstSize = std::min(size, kUserTabRecordSize);
  if (e == DosError::None && firstSize > 0) e = ReadLocked(reader.recordHandle, 0, firstSize, first.data());
  if (e == DosError::None) notSbbs = !DetectSbbsFormat(std::span(first.data(), firstSize), size, reader.format);
  return e;
}

// A user.tab record is parsed by the thread that read its piece, while the
// main line builds the list from the records before it: the parse costs
// more than the list. What the main line needs is left at the record's
// start: whether it is listed, then the two counts and the name.
namespace digest {
constexpr std::size_t Listed = 0;
constexpr std::size_t NameLength = 1;
constexpr std::size_t Upload = 2;
constexpr std::size_t Download = Upload + sizeof(double);
constexpr std::size_t Name = Download + sizeof(double);
static_assert(Name + ShortString::kMaxLength <= kUserTabRecordSize);
}  // namespace digest

void DigestUserTabPiece(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  UserEntry entry;
  // Only the records wholly inside the piece: the one its end cuts is
  // whole at the start of the next piece.
  for (std::uint64_t index = (offset + kUserTabRecordSize - 1) / kUserTabRecordSize;
       (index + 1) * kUserTabRecordSize <= offset + count; ++index) {
    std::uint8_t* const record = bytes + (index * kUserTabRecordSize - offset);
    const bool listed =
        ReadUserTabRecord(std::span(record, kUserTabRecordSize), static_cast<std::uint32_t>(index + 1), entry);
    record[digest::Listed] = listed ? 1 : 0;
    if (!listed) continue;
    record[digest::NameLength] = static_cast<std::uint8_t>(entry.name.Length());
    std::memcpy(record + digest::Upload, &entry.uploadAmount, sizeof(double));
    std::memcpy(record + digest::Download, &entry.downloadAmount, sizeof(double));
    std::memcpy(record + digest::Name, entry.name.Data(), entry.name.Length());
  }
}

bool TakeDigest(const std::uint8_t* record, UserEntry& entry) {
  if (record[digest::Listed] == 0) return false;
  entry.name.Clear();
  entry.name.Append(
      std::string_view(reinterpret_cast<const char*>(record + digest::Name), record[digest::NameLength]));
  std::memcpy(&entry.uploadAmount, record + digest::Upload, sizeof(double));
  std::memcpy(&entry.downloadAmount, record + digest::Download, sizeof(double));
  return true;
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
  reader.records = 0;
  reader.nextRecord = 0;
  std::uint32_t size = 0;
  if (DosError e = Survey(reader, path, size, notSbbs); e != DosError::None || notSbbs) {
    if (reader.recordHandle != kNoHandle) (void)DosClose(reader.recordHandle);
    reader.recordHandle = kNoHandle;
    return e;
  }
  const std::uint32_t recordSize = reader.format == SbbsFormat::UserTab ? kUserTabRecordSize : kUserDatRecordSize;
  // A record being added at the end is not whole yet; the next run lists it.
  reader.records = size / recordSize;
  AssignRecordFile(reader.file, path, static_cast<std::uint16_t>(recordSize));
  const DosError e = ResetRecordFileShared(reader.file);
  if (e == DosError::None && reader.format == SbbsFormat::UserTab) SetRecordPieceWork(reader.file, DigestUserTabPiece);
  if (e != DosError::None) {
    (void)DosClose(reader.recordHandle);
    reader.recordHandle = kNoHandle;
  }
  return e;
}

bool NextUser(SbbsUserReader& reader, UserEntry& entry) {
  const std::uint32_t size = reader.file.recordSize;
  while (reader.nextRecord < reader.records) {
    const std::uint32_t number = ++reader.nextRecord;
    if (reader.format == SbbsFormat::UserTab) {
      // A record taken in place was digested by its piece's reader.
      const std::uint8_t* record =
          NextRecord(reader.file, reader.copy.data(), PrefetchBytes<digest::Listed, digest::Listed + kCacheLine - 1>);
      if (record != reader.copy.data()) {
        if (TakeDigest(record, entry)) return true;
        continue;
      }
      IoCheck(ReadLocked(reader.recordHandle, (number - 1) * size, size, reader.copy.data()), "read",
              reader.file.name);
      if (ReadUserTabRecord(std::span<const std::uint8_t>(record, size), number, entry)) return true;
      continue;
    }
    const std::uint8_t* record = NextRecord(reader.file, reader.copy.data(), PrefetchBytes<0, 545>);
    if (record == reader.copy.data()) {
      IoCheck(ReadLocked(reader.recordHandle, (number - 1) * size, size, reader.copy.data()), "read",
              reader.file.name);
    }
    if (ReadUserDatRecord(std::span<const std::uint8_t>(record, size), entry)) return true;
  }
  return false;
}

void CloseSbbsUserBase(SbbsUserReader& reader) {
  if (reader.recordHandle != kNoHandle) {
    IoCheck(DosClose(reader.recordHandle), "close", reader.file.name);
    reader.recordHandle = kNoHandle;
  }
  if (reader.file.handle != kNoHandle) IoCheck(CloseRecordFile(reader.file), "close", reader.file.name);
}
