// Field reads of the two user-file records and the sequential reader.

#include "lister/user_files.h"

#include "door/record_bytes.h"

namespace rb = record_bytes;
namespace ur = user_record_layout;
namespace uc = user_conf_record_layout;

UserMode ChooseUserMode(const ShortString& secondArgument) {
  return secondArgument == "1" ? UserMode::UsersDat : UserMode::UsersCnf;
}

ShortString UserRecord::Name() const { return rb::ReadString(bytes, ur::name, ur::nameRoom); }
double UserRecord::UploadAmount() const { return rb::ReadDouble(bytes, ur::uploadAmount); }
double UserRecord::DownloadAmount() const { return rb::ReadDouble(bytes, ur::downloadAmount); }

ShortString UserConfRecord::Name() const { return rb::ReadString(bytes, uc::name, uc::nameRoom); }
double UserConfRecord::UploadAmount() const { return rb::ReadDouble(bytes, uc::uploadAmount); }
double UserConfRecord::DownloadAmount() const { return rb::ReadDouble(bytes, uc::downloadAmount); }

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

void ReadUser(UserFileReader& reader, UserEntry& entry) {
  if (reader.mode == UserMode::UsersDat) {
    IoCheck(ReadRecord(reader.file, reader.datRecord.bytes.data()), "read", reader.file.name);
    rb::ReadStringInto(reader.datRecord.bytes, ur::name, ur::nameRoom, entry.name);
    entry.uploadAmount = reader.datRecord.UploadAmount();
    entry.downloadAmount = reader.datRecord.DownloadAmount();
  } else {
    IoCheck(ReadRecord(reader.file, reader.cnfRecord.bytes.data()), "read", reader.file.name);
    rb::ReadStringInto(reader.cnfRecord.bytes, uc::name, uc::nameRoom, entry.name);
    entry.uploadAmount = reader.cnfRecord.UploadAmount();
    entry.downloadAmount = reader.cnfRecord.DownloadAmount();
  }
}

void CloseUserFile(UserFileReader& reader) { IoCheck(CloseRecordFile(reader.file), "close", reader.file.name); }
