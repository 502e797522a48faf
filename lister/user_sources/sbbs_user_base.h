#pragma once
// Synchronet's user base: user.tab (v3.20 and later), one line of
// TAB-separated fields to a 1000-byte record ending in LF, or user.dat
// (v3.19 and earlier), 834-byte records of fixed fields padded with ETX.
// User n is record n - 1. The BBS rewrites records while it runs, each
// under a lock of its byte range, so records are read a piece at a time
// under a shared lock of the piece's range, let go before they are parsed.
// Left out: deleted and inactive users, records with no alias, and records
// that are not whole (a user.tab line without its LF or with another
// user's number, a user.dat record without its closing CR LF).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "lister/user_files.h"
#include "platform/dos.h"

enum class SbbsFormat : std::uint8_t { UserTab, UserDat };

constexpr std::uint32_t kUserTabRecordSize = 1000;
constexpr std::uint32_t kUserDatRecordSize = 834;

// The misc field's flags of a user who is not listed.
namespace sbbs_misc {
constexpr std::uint64_t Deleted = 0x1;
constexpr std::uint64_t Inactive = 0x40;
}  // namespace sbbs_misc

// Which format a file holds, from its first record: false when it is
// neither (nor empty: an empty file is a user base with no users yet).
bool DetectSbbsFormat(std::span<const std::uint8_t> firstRecord, std::uint64_t fileSize, SbbsFormat& format);

// One record into `entry`; false when the record is left out. `number` is
// the user number the record's place gives (1 for the first).
bool ReadUserTabRecord(std::span<const std::uint8_t> record, std::uint32_t number, UserEntry& entry);
// The same, the alias left where it lies in the record.
struct UserTabFields {
  std::string_view alias;
  double uploadAmount = 0;
  double downloadAmount = 0;
};
bool ReadUserTabFields(std::span<const std::uint8_t> record, std::uint32_t number, UserTabFields& fields);
bool ReadUserDatRecord(std::span<const std::uint8_t> record, UserEntry& entry);

// The number fields: leading blanks, decimal digits, and (user.dat of some
// late versions) a decimal part and a K, M, G or T for 1024 to the 1st to
// 4th power. What does not begin with a digit is 0.
double SbbsByteCount(std::string_view text);
// Hexadecimal digits, as many as there are; 0 when there are none.
std::uint64_t SbbsHexFlags(std::string_view text);

// Sequential reader. A record count is taken at the open (a partial last
// record, a user being added, is not read); the records come through a
// file of records whose every piece is read under a shared lock of its
// range, let go before the records are parsed. The user.tab records of a
// piece are parsed by the thread that read it, which leaves the listed
// users packed at the piece's start.
struct SbbsUserReader {
  SbbsFormat format = SbbsFormat::UserTab;
  RecordFile file;
  // A record that two pieces of the buffer share comes whole from the
  // second. Should it still come as a copy (the file shrank inside it
  // while read), its bytes came from two reads, each under a lock of its
  // own: it is read again whole, under one lock, through a handle of its
  // own.
  DosHandle recordHandle = kNoHandle;
  std::uint32_t records = 0;
  std::uint32_t nextRecord = 0;  // the next to hand on, 0-based
  // The listed users of the piece the records come from, still to hand
  // on, and the record after its last.
  const std::uint8_t* digestAt = nullptr;
  const std::uint8_t* digestEnd = nullptr;
  std::uint32_t digestRecordsEnd = 0;
  // Where a record is copied when it cannot be taken in place.
  std::array<std::uint8_t, kUserTabRecordSize> copy{};
};

// Opens read-only and works out the format; a file of neither format
// gives `notSbbs` (the start-up check's message), with no error.
DosError OpenSbbsUserBase(SbbsUserReader& reader, std::string_view path, bool& notSbbs);
// Any failure of the file ends the program with its DOS error: a lock
// that stays held is LockViolation (33).
bool NextUser(SbbsUserReader& reader, UserEntry& entry);
void CloseSbbsUserBase(SbbsUserReader& reader);
