// Field reads of the two user-file records and the sequential reader.

#include "lister/user_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

#include "door/record_bytes.h"
#include "lister/made_figures.h"
#include "lister/megabyte_text.h"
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

namespace {

// A Users.Cnf record is digested by the thread that read its piece, while
// the main line builds the list from the records before it: the figures
// are made there, and what the main line takes is put together at the
// record's start, so it touches one or two of the record's cache lines
// where the fields lie over two or three. The stored name stays where it
// is; after it (at 1 + its length as read) come the figures' lengths, the
// two figures and the two amounts, which the blocks the figures are taken
// in mostly cover already.
namespace cnf_digest {
constexpr std::size_t UploadLength = 0;
constexpr std::size_t DownloadLength = 1;
constexpr std::size_t Figures = 2;
// The figures are taken in blocks of a whole figure buffer each.
static_assert(1 + uc::nameRoom + Figures + 2 * kLongestMegabyteFigure + 2 * sizeof(double) <= kUserConfRecordSize);
static_assert(1 + uc::nameRoom + Figures + kLongestMegabyteFigure + sizeof(MegabyteBuffer) <= kUserConfRecordSize);
}  // namespace cnf_digest

void DigestUsersCnfPiece(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  // Only the records wholly inside the piece: the one its end cuts is
  // whole at the start of the next piece.
  for (std::uint64_t index = (offset + kUserConfRecordSize - 1) / kUserConfRecordSize;
       (index + 1) * kUserConfRecordSize <= offset + count; ++index) {
    std::uint8_t* const record = bytes + (index * kUserConfRecordSize - offset);
    double upload = 0, download = 0;
    std::memcpy(&upload, record + uc::uploadAmount, sizeof upload);
    std::memcpy(&download, record + uc::downloadAmount, sizeof download);
    std::array<char, 2 * kMegabyteFigureRoom> figures;
    std::uint8_t* const digest = record + 1 + std::min<std::size_t>(record[uc::name], uc::nameRoom);
    char* const downloadEnd = MakeFigures(upload, download, figures.data(), digest[cnf_digest::UploadLength],
                                          digest[cnf_digest::DownloadLength]);
    const auto both = static_cast<std::size_t>(downloadEnd - figures.data());
    std::memcpy(digest + cnf_digest::Figures, figures.data(), both);
    std::memcpy(digest + cnf_digest::Figures + both, &upload, sizeof upload);
    std::memcpy(digest + cnf_digest::Figures + both + sizeof upload, &download, sizeof download);
  }
}

}  // namespace

void OpenUserFile(UserFileReader& reader, UserMode mode, const ShortString& path) {
  reader.mode = mode;
  AssignRecordFile(reader.file, path.View(), mode == UserMode::UsersDat ? kUserRecordSize : kUserConfRecordSize);
  IoCheck(ResetRecordFile(reader.file), "open", path.View());
  reader.digested = mode == UserMode::UsersCnf &&
                    SetRecordPieceWork(reader.file, DigestUsersCnfPiece, RecordPieceWorkLoad::Digest);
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

// Most names fit a room of 31: the shorter block touches fewer of the
// record's bytes.
constexpr std::size_t kShortNameRoom = 31;

void TakeUsersCnfDigest(const std::uint8_t* record, UserEntry& entry) {
  const std::span<const std::uint8_t> whole(record, kUserConfRecordSize);
  const std::size_t length = std::min<std::size_t>(record[uc::name], uc::nameRoom);
  if (length <= kShortNameRoom) {
    ReadName<kShortNameRoom>(whole, uc::name, entry.name);
  } else {
    ReadName<uc::nameRoom>(whole, uc::name, entry.name);
  }
  const std::uint8_t* const digest = record + 1 + length;
  const std::uint8_t* const amounts = TakeMadeFigures(digest + cnf_digest::Figures, digest[cnf_digest::UploadLength],
                                                      digest[cnf_digest::DownloadLength], entry);
  std::memcpy(&entry.uploadAmount, amounts, sizeof(double));
  std::memcpy(&entry.downloadAmount, amounts + sizeof(double), sizeof(double));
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
    // A record taken in place was digested by its piece's reader, where
    // there are readers to do it; one copied (the file ends inside it) is
    // read as it is stored.
    std::uint8_t* const copy = reader.cnfRecord.bytes.data();
    const std::uint8_t* const taken =
        reader.digested ? NextRecord(reader.file, copy, PrefetchBytes<0, 47>)
                        : NextRecord(reader.file, copy, [](const std::uint8_t* r) {
                            PrefetchBytes<uc::name, uc::downloadAmount + sizeof(double) - 1>(r);
                          });
    if (reader.digested && taken != copy) {
      TakeUsersCnfDigest(taken, entry);
      return;
    }
    const std::span<const std::uint8_t> record(taken, kUserConfRecordSize);
    ReadName<uc::nameRoom>(record, uc::name, entry.name);
    entry.uploadAmount = ReadAmount(record, uc::uploadAmount);
    entry.downloadAmount = ReadAmount(record, uc::downloadAmount);
    entry.figuresMade = false;
  }
}

void CloseUserFile(UserFileReader& reader) { IoCheck(CloseRecordFile(reader.file), "close", reader.file.name); }
