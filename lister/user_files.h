#pragma once
// The host BBS's user files, read one fixed-size record at a time. Users.Dat
// (1000-byte records) is read when the second argument is exactly "1",
// Users.Cnf (500-byte records) otherwise. The lister never writes either.

#include <array>
#include <cstddef>
#include <cstdint>

#include "door/node_files.h"
#include "lister/megabyte_text.h"
#include "platform/dos.h"
#include "platform/short_string.h"

enum class UserMode : std::uint8_t { UsersCnf, UsersDat };

constexpr std::uint16_t kUserRecordSize = 1000;
constexpr std::uint16_t kUserConfRecordSize = 500;

// The comparison is exact: " 1" or "01" choose Users.Cnf.
UserMode ChooseUserMode(const ShortString& secondArgument);

// One record of each file. The fields read are the name and the two amounts
// (layouts below); the rest is opaque. Users.Dat has them at the same offsets
// and in the same encodings as the drop file.
struct UserRecord {
  std::array<std::uint8_t, kUserRecordSize> bytes{};
};
struct UserConfRecord {
  std::array<std::uint8_t, kUserConfRecordSize> bytes{};
};

namespace user_record_layout {
constexpr std::size_t name = 0, nameRoom = 30;
constexpr std::size_t uploadAmount = 235;
constexpr std::size_t downloadAmount = 243;
}  // namespace user_record_layout

// Users.Cnf's name has no fixed room; the next field read lies at offset 75,
// so a length byte over 74 reads as 74.
namespace user_conf_record_layout {
constexpr std::size_t name = 0, nameRoom = 74;
constexpr std::size_t uploadAmount = 75;
constexpr std::size_t downloadAmount = 83;
}  // namespace user_conf_record_layout

// The three fields the list builder takes from a record of either file,
// and the two amounts' figures as the list shows them (MegabyteDigits),
// where the reader has made them already.
struct UserEntry {
  ShortString name;
  double uploadAmount = 0;
  double downloadAmount = 0;
  bool figuresMade = false;
  std::uint8_t uploadFigureLength = 0;
  std::uint8_t downloadFigureLength = 0;
  MegabyteBuffer uploadFigure;  // only the figure's length counts
  MegabyteBuffer downloadFigure;
};

// The directory as stored + "\Users.Dat" (dataDir of the configuration) or
// "\Users.Cnf" (usersCnfDir of the drop file).
ShortString UserFilePath(UserMode mode, const NodeConfig& config, const DropFile& drop);

// Sequential reader over the chosen file. Every call checks its DOS result at
// once; a failure ends the program with that error number (a missing file 2
// or 3, a file that cannot be opened for writing 5, a partial last record
// 100 after the whole records before it were handed on).
struct UserFileReader {
  UserMode mode = UserMode::UsersCnf;
  RecordFile file;
  // Where a record is copied when it cannot be read in place.
  UserRecord datRecord;
  UserConfRecord cnfRecord;
  // Users.Cnf records taken in place were digested by their pieces' readers.
  bool digested = false;
};

// Opens with the process's file-open mode (read/write by default).
void OpenUserFile(UserFileReader& reader, UserMode mode, const ShortString& path);
bool UserFileAtEnd(UserFileReader& reader);
void ReadUser(UserFileReader& reader, UserEntry& entry);
void CloseUserFile(UserFileReader& reader);
