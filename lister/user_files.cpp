// Field reads of the two user-file records and the sequential reader.

#include "lister/user_files.h"

#include "door/record_bytes.h"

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
  DosError error = DosError::None;
  const bool atEnd = RecordFileEof(reader.file, &error);
  IoCheck(error, "read", reader.file.name);
  return atEnd;
}

namespace {

// The next record where it lies in the file's read buffer, or, when the
// buffer holds less than a whole record, read into `copy` the ordinary way
// (which refills the buffer, or fails on a partial last record). Either way
// the same bytes in the same order; most records are never copied.
const std::uint8_t* NextRecord(RecordFile& file, std::uint8_t* copy) {
  if (file.buffer != nullptr && file.bufferEnd - file.bufferPos >= file.recordSize) {
    const std::uint8_t* record = file.buffer + file.bufferPos;
    file.bufferPos += file.recordSize;
    return record;
  }
  IoCheck(ReadRecord(file, copy), "read", file.name);
  return copy;
}

}  // namespace

void ReadUser(UserFileReader& reader, UserEntry& entry) {
  if (reader.mode == UserMode::UsersDat) {
    const std::span<const std::uint8_t> record(NextRecord(reader.file, reader.datRecord.bytes.data()), kUserRecordSize);
    rb::ReadStringInto(record, ur::name, ur::nameRoom, entry.name);
    entry.uploadAmount = rb::ReadDouble(record, ur::uploadAmount);
    entry.downloadAmount = rb::ReadDouble(record, ur::downloadAmount);
  } else {
    const std::span<const std::uint8_t> record(NextRecord(reader.file, reader.cnfRecord.bytes.data()),
                                               kUserConfRecordSize);
    rb::ReadStringInto(record, uc::name, uc::nameRoom, entry.name);
    entry.uploadAmount = rb::ReadDouble(record, uc::uploadAmount);
    entry.downloadAmount = rb::ReadDouble(record, uc::downloadAmount);
  }
}

void CloseUserFile(UserFileReader& reader) { IoCheck(CloseRecordFile(reader.file), "close", reader.file.name); }
