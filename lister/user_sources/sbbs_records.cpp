// Reading Synchronet's user base while the BBS runs: its records through
// the read buffer of a file of records, each piece of it read under a
// shared lock of its byte range, the lock let go before the records are
// parsed.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "lister/made_figures.h"
#include "lister/megabyte_text.h"
#include "lister/record_in_place.h"
#include "lister/user_sources/sbbs_user_base.h"

namespace {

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
  if (DosError e = DosOpen(path, kReadDenyNone, reader.recordHandle); e != DosError::None) return e;
  std::array<std::uint8_t, kUserTabRecordSize> first{};
  DosError e = DosSeek(reader.recordHandle, 0, 2, size);
  const std::uint32_t firstSize = std::min(size, kUserTabRecordSize);
  if (e == DosError::None && firstSize > 0) e = ReadLocked(reader.recordHandle, 0, firstSize, first.data());
  if (e == DosError::None) notSbbs = !DetectSbbsFormat(std::span(first.data(), firstSize), size, reader.format);
  return e;
}

// The user.tab records of a piece are parsed by the thread that read it,
// while the main line builds the list from the pieces before: the parse
// costs more than the list. What the main line needs is written over the
// piece's first records once they are parsed, packed, so that it reads a
// few bytes a user in order rather than a cache line a record: a header,
// then an entry for each listed user, its figures made already.
namespace digest {
// The header: the 0-based index of the piece's first whole record, and how
// many whole records the piece holds and where the entries end (both as
// 32-bit counts).
constexpr std::size_t First = 0;
constexpr std::size_t Records = 4;
constexpr std::size_t End = 8;
constexpr std::size_t HeaderSize = 12;
// An entry: the name's length, the user number, the figures' lengths, the
// two counts, the name, then the two figures.
constexpr std::size_t NameLength = 0;
constexpr std::size_t Number = 1;
constexpr std::size_t UploadLength = 5;
constexpr std::size_t DownloadLength = 6;
constexpr std::size_t Upload = 7;
constexpr std::size_t Download = Upload + sizeof(double);
constexpr std::size_t Name = Download + sizeof(double);
// An entry is written once its record is parsed, and never reaches the
// next record: each takes less room than a record, the room a figure is
// made in and the whole figure buffer the main line takes included.
static_assert(HeaderSize + Name + ShortString::kMaxLength + kLongestMegabyteFigure +
                  std::max(kMegabyteFigureRoom, sizeof(MegabyteBuffer)) <=
              kUserTabRecordSize);

template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
}  // namespace digest

void DigestUserTabPiece(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  const std::uint64_t first = (offset + kUserTabRecordSize - 1) / kUserTabRecordSize;
  const std::uint64_t end = (offset + count) / kUserTabRecordSize;
  // A piece without a whole record is never taken in place.
  if (end <= first) return;
  UserTabFields fields;
  std::uint8_t* out = bytes + digest::HeaderSize;
  for (std::uint64_t index = first; index < end; ++index) {
    const std::uint8_t* const record = bytes + (index * kUserTabRecordSize - offset);
    const auto number = static_cast<std::uint32_t>(index + 1);
    if (!ReadUserTabFields(std::span(record, kUserTabRecordSize), number, fields)) continue;
    const std::size_t nameLength = std::min(fields.alias.size(), ShortString::kMaxLength);
    // The first entry may lie over its own record's alias: the name moves
    // before anything is written in front of it.
    std::memmove(out + digest::Name, fields.alias.data(), nameLength);
    char* const figures = reinterpret_cast<char*>(out + digest::Name + nameLength);
    char* const downloadEnd = MakeFigures(fields.uploadAmount, fields.downloadAmount, figures,
                                          out[digest::UploadLength], out[digest::DownloadLength]);
    out[digest::NameLength] = static_cast<std::uint8_t>(nameLength);
    digest::Put(out + digest::Number, number);
    digest::Put(out + digest::Upload, fields.uploadAmount);
    digest::Put(out + digest::Download, fields.downloadAmount);
    out = reinterpret_cast<std::uint8_t*>(downloadEnd);
  }
  digest::Put(bytes + digest::First, static_cast<std::uint32_t>(first));
  digest::Put(bytes + digest::Records, static_cast<std::uint32_t>(end - first));
  digest::Put(bytes + digest::End, static_cast<std::uint32_t>(out - bytes));
}

// The next entry of the piece's digest into `entry`; false when the piece
// has no more (its records are then all handed on).
bool TakeDigest(SbbsUserReader& reader, UserEntry& entry) {
  if (reader.digestAt == reader.digestEnd) return false;
  const std::uint8_t* const at = reader.digestAt;
  const std::uint32_t number = digest::Get<std::uint32_t>(at + digest::Number);
  // A record past those counted at the open: the file grew meanwhile.
  if (number > reader.records) {
    reader.digestAt = reader.digestEnd;
    reader.digestRecordsEnd = reader.records;
    return false;
  }
  reader.nextRecord = number;
  const std::size_t nameLength = at[digest::NameLength];
  entry.name.Clear();
  entry.name.Append(std::string_view(reinterpret_cast<const char*>(at + digest::Name), nameLength));
  entry.uploadAmount = digest::Get<double>(at + digest::Upload);
  entry.downloadAmount = digest::Get<double>(at + digest::Download);
  reader.digestAt =
      TakeMadeFigures(at + digest::Name + nameLength, at[digest::UploadLength], at[digest::DownloadLength], entry);
  return true;
}

// The buffer moved on to a piece read whole from the record the main line
// is at: its digest is where the buffer now starts. Its records are passed
// over in the buffer at once. False, with nothing passed over, should the
// header not be that piece's (which is then read the ordinary way).
bool BeginDigest(SbbsUserReader& reader) {
  RecordFile& file = reader.file;
  const std::uint8_t* const start = file.buffer + file.bufferPos;
  const std::uint32_t records = digest::Get<std::uint32_t>(start + digest::Records);
  const std::uint32_t end = digest::Get<std::uint32_t>(start + digest::End);
  const std::uint32_t room = file.bufferEnd - file.bufferPos;
  if (digest::Get<std::uint32_t>(start + digest::First) != reader.nextRecord || records == 0 ||
      records > room / kUserTabRecordSize || end < digest::HeaderSize || end > room) {
    return false;
  }
  reader.digestAt = start + digest::HeaderSize;
  reader.digestEnd = start + end;
  reader.digestRecordsEnd = std::min(reader.nextRecord + records, reader.records);
  file.bufferPos += records * kUserTabRecordSize;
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
  reader.digestAt = reader.digestEnd = nullptr;
  reader.digestRecordsEnd = 0;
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
  if (reader.format == SbbsFormat::UserTab) {
    for (;;) {
      if (TakeDigest(reader, entry)) return true;
      if (reader.digestEnd != nullptr) {
        reader.nextRecord = std::max(reader.nextRecord, reader.digestRecordsEnd);
        reader.digestAt = reader.digestEnd = nullptr;
      }
      if (reader.nextRecord >= reader.records) return false;
      RecordFile& file = reader.file;
      if (file.buffer == nullptr || file.bufferEnd - file.bufferPos < size) {
        bool fresh = false;
        IoCheck(ContinueRecordBuffer(file, fresh), "read", file.name);
        if (fresh && BeginDigest(reader)) continue;
      }
      // Any other record (one two pieces share, of a file that shrank inside
      // it) is read again whole under its own lock, and parsed here.
      const std::uint32_t number = ++reader.nextRecord;
      (void)NextRecord(file, reader.copy.data(), [](const std::uint8_t*) {});
      IoCheck(ReadLocked(reader.recordHandle, (number - 1) * size, size, reader.copy.data()), "read", file.name);
      entry.figuresMade = false;
      if (ReadUserTabRecord(std::span<const std::uint8_t>(reader.copy.data(), size), number, entry)) return true;
    }
  }
  while (reader.nextRecord < reader.records) {
    const std::uint32_t number = ++reader.nextRecord;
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
