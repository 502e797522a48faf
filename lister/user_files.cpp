// Field reads of the two user-file records and the sequential reader.

#include "lister/user_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

#include "door/record_bytes.h"
#include "lister/record_in_place.h"

namespace rb = record_bytes;
namespace ur = user_record_layout;
namespace uc = user_conf_record_layout;

UserMode ChooseUserMode(const ShortString& secondArgument) {
  return secondArgument == "1" ? UserMode::UsersDat : UserMode::UsersCnf;
}

ShortString UserFilePath(UserMode mode, const NodeConfig& config, const DropFile& drop) {
  if (mode == UserMode::UsersDat) return config.DataDir() + "\\Users.Dat";
  return drop.UsersCnfDir() + "\\Users.Cnf";
}

void OpenUserFile(UserFileReader& reader, UserMode mode, const ShortString& path) {
  reader.mode = mode;
  AssignRecordFile(reader.file, path.View(), mode == UserMode::UsersDat ? kUserRecordSize : kUserConfRecordSize);
  IoCheck(ResetRecordFile(reader.file), "open", path.View());
}

bool UserFileAtEnd(UserFileReader& reader) {
  // Records still waiting in the read buffer: not at the end, as the file
  // layer would answer, without asking it once a record.
  const RecordFile& file = reader.file;
  if (file.handle != kNoHandle && file.bufferPos < file.bufferEnd) return false;
  DosError error = DosError::None;
  const bool atEnd = RecordFileEof(reader.file, &error);
  IoCheck(error, "read", reader.file.name);
  return atEnd;
}

namespace {

// On a little-endian host, as the PC is, the stored bytes are the double
// as it stands; elsewhere it is put together byte by byte.
double ReadAmount(std::span<const std::uint8_t> record, std::size_t offset) {
  if constexpr (std::endian::native == std::endian::little) {
    double value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
  } else {
    return rb::ReadDouble(record, offset);
  }
}

// The stored name, capped at its room, as record_bytes::ReadStringInto
// reads it, but moved in one block of the whole room, whose size is fixed
// at compile time, and then cut to the stored length: a copy sized at run
// time is dear in a loop run once a record.
template <std::size_t Room>
void ReadName(std::span<const std::uint8_t> record, std::size_t offset, ShortString& name) {
  static_assert(Room <= ShortString::kMaxLength);
  const std::size_t length = std::min<std::size_t>(record[offset], Room);
  name.Clear();
  name.Append(std::string_view(reinterpret_cast<const char*>(record.data() + offset + 1), Room));
  name.SetLength(length);
}

}  // namespace

void ReadUser(UserFileReader& reader, UserEntry& entry) {
  if (reader.mode == UserMode::UsersDat) {
    const std::span<const std::uint8_t> record(
        NextRecord(reader.file, reader.datRecord.bytes.data(),
                   [](const std::uint8_t* r) {
                     PrefetchBytes<ur::name, ur::name + ur::nameRoom>(r);
                     PrefetchBytes<ur::uploadAmount, ur::downloadAmount + sizeof(double) - 1>(r);
                   }),
        kUserRecordSize);
    ReadName<ur::nameRoom>(record, ur::name, entry.name);
    entry.uploadAmount = ReadAmount(record, ur::uploadAmount);
    entry.downloadAmount = ReadAmount(record, ur::downloadAmount);
  } else {
    const std::span<const std::uint8_t> record(
        NextRecord(reader.file, reader.cnfRecord.bytes.data(),
                   [](const std::uint8_t* r) { PrefetchBytes<uc::name, uc::downloadAmount + sizeof(double) - 1>(r); }),
        kUserConfRecordSize);
    ReadName<uc::nameRoom>(record, uc::name, entry.name);
    entry.uploadAmount = ReadAmount(record, uc::uploadAmount);
    entry.downloadAmount = ReadAmount(record, uc::downloadAmount);
  }
}

void CloseUserFile(UserFileReader& reader) { IoCheck(CloseRecordFile(reader.file), "close", reader.file.name); }
