// A record of Synchronet's user.dat: fixed fields padded with ETX, broken
// into lines by CR LF pairs at fixed places, the last of them closing the
// record.

#include <string_view>

#include "lister/user_sources/sbbs_user_base.h"

namespace {

struct Field {
  std::size_t offset;
  std::size_t length;
};

namespace field {
constexpr Field Alias{0, 25};
constexpr Field UploadBytes{445, 10};
constexpr Field DownloadBytes{460, 10};
constexpr Field Misc{538, 8};
}  // namespace field

constexpr std::size_t kRecordEnd = kUserDatRecordSize - 2;  // the closing CR LF

// A text field ends at its first ETX, CR or LF.
std::string_view Text(std::span<const std::uint8_t> record, Field f) {
  const std::string_view room(reinterpret_cast<const char*>(record.data()) + f.offset, f.length);
  return room.substr(0, room.find_first_of("\x03\r\n"));
}

}  // namespace

bool ReadUserDatRecord(std::span<const std::uint8_t> record, UserEntry& entry) {
  if (record.size() != kUserDatRecordSize || record[kRecordEnd] != '\r' || record[kRecordEnd + 1] != '\n') {
    return false;
  }
  const std::string_view alias = Text(record, field::Alias);
  if (alias.empty()) return false;
  if ((SbbsHexFlags(Text(record, field::Misc)) & (sbbs_misc::Deleted | sbbs_misc::Inactive)) != 0) return false;

  // Into the name already there: a new text would clear all its room first.
  entry.name.Clear();
  entry.name.Append(alias);
  entry.uploadAmount = SbbsByteCount(Text(record, field::UploadBytes));
  entry.downloadAmount = SbbsByteCount(Text(record, field::DownloadBytes));
  return true;
}
