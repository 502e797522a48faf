// Files of fixed-size records: whole records, the partial tail, end of file,
// and writing.

#include <sched.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

// Checks files read and written a record at a time. A record file is assigned a name and a record
// size, opened by ResetRecordFile (existing content) or RewriteRecordFile (emptied), used, and
// closed; outside that span its calls give FileNotOpen. Files are made with Pattern and the
// records compared with the matching slice of it, so a wrong position shows as wrong bytes.
class RecordFileTest : public DosDriveTest {};

// Bytes that differ from record to record and within one, so a record handed
// out from the wrong place shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats after 256 bytes; i / 251 shifts it a little each time. Byte 0 is 0, byte
  // 256 is 1793 & 0xFF = 1, and byte 1000, where a second record of 1000 starts, is 91.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Keeps the calling thread, and the threads it starts, to the core it is
// on while it lives: the read-ahead reader then shares the main line's.
class OnOneCore {
 public:
  OnOneCore() {
    CPU_ZERO(&before_);
    pinned_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    pinned_ = pinned_ && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OnOneCore() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  bool Pinned() const { return pinned_; }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

// wholeRecords is fileSize / recordSize, and partialTail tells whether a remainder is left: 2500
// bytes in records of 1000 give 2 and a tail of 500.
struct ReadCase {
  std::size_t fileSize;
  std::uint16_t recordSize;
  std::size_t wholeRecords;
  bool partialTail;
};

TEST_F(RecordFileTest, ReadsWholeRecordsThenTheShortTailFails) {
  const ReadCase cases[] = {
      {0, 1000, 0, false},          {2500, 1000, 2, true},        {3000, 1000, 3, false},
      {1454, 1453, 1, true},        {1453, 1453, 1, false},       {1452, 1453, 0, true},
      {200 * 1000, 1000, 200, false},
      {150 * 1453 + 17, 1453, 150, true},
      // Many pieces of the buffer, read ahead; records cut at their edges.
      {3 * 1048576 + 300, 1000, 3146, true},
      {2000 * 1453, 1453, 2000, false},
      // Ending on a piece's edge, a little after one, and fewer pieces
      // after the first than the main line waits for at once.
      {10 * 131072, 1024, 1280, false},
      {6 * 131072 + 1, 1000, 786, true},
      {2 * 131072 + 5000, 1000, 267, true},
  };
  // Also with the reader on the main line's core, where the two take
  // pieces a few at a time.
  for (const bool oneCore : {false, true}) {
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, records of " << c.recordSize
                                      << (oneCore ? ", on one core" : ""));
      std::optional<OnOneCore> pin;
      if (oneCore) {
        pin.emplace();
        ASSERT_TRUE(pin->Pinned());
      }
      std::string bytes = Pattern(c.fileSize);
      Put("DATA.BIN", bytes);
      RecordFile file;
      AssignRecordFile(file, "C:\\data.bin", c.recordSize);
      ASSERT_EQ(ResetRecordFile(file), DosError::None);
      std::vector<std::uint8_t> record(c.recordSize);
      for (std::size_t r = 0; r < c.wholeRecords; ++r) {
        DosError error = DosError::InvalidFunction;
        ASSERT_FALSE(RecordFileEof(file, &error)) << "record " << r;
        EXPECT_EQ(error, DosError::None);
        ASSERT_EQ(ReadRecord(file, record.data()), DosError::None) << "record " << r;
        ASSERT_EQ(std::string(record.begin(), record.end()), bytes.substr(r * c.recordSize, c.recordSize))
            << "record " << r;
      }
      EXPECT_EQ(RecordFileEof(file), !c.partialTail);
      EXPECT_EQ(ReadRecord(file, record.data()), DosError::ShortRead);
      EXPECT_TRUE(RecordFileEof(file));
      EXPECT_EQ(CloseRecordFile(file), DosError::None);
    }
  }
}

TEST_F(RecordFileTest, ResetOpensWithTheFileMode) {
  Put("USERS.DAT", Pattern(500));
  MakeReadOnly("USERS.DAT");
  RecordFile file;
  AssignRecordFile(file, "C:\\USERS.DAT", 500);
  // The file mode in force asks for write access, which a read-only file refuses. After
  // SetFileMode(0) the same variable opens without being assigned again.
  EXPECT_EQ(ResetRecordFile(file), DosError::AccessDenied);
  SetFileMode(0);
  ASSERT_EQ(ResetRecordFile(file), DosError::None);
  std::vector<std::uint8_t> record(500);
  EXPECT_EQ(ReadRecord(file, record.data()), DosError::None);
  EXPECT_EQ(CloseRecordFile(file), DosError::None);

  RecordFile missing;
  AssignRecordFile(missing, "C:\\NONE.DAT", 500);
  EXPECT_EQ(ResetRecordFile(missing), DosError::FileNotFound);
  // A failed reset leaves the file closed, so reading and closing give FileNotOpen rather than the
  // earlier error.
  EXPECT_EQ(ReadRecord(missing, record.data()), DosError::FileNotOpen);
  EXPECT_EQ(CloseRecordFile(missing), DosError::FileNotOpen);
}

TEST_F(RecordFileTest, RewriteWritesRecordsAndTruncates) {
  // Longer than the one record written, so any old bytes left behind would show.
  Put("KVDOOR.1", std::string(5000, 'x'));
  std::string image = Pattern(1453);
  RecordFile file;
  AssignRecordFile(file, "C:\\kvdoor.1", 1453);
  ASSERT_EQ(RewriteRecordFile(file), DosError::None);
  ASSERT_EQ(WriteRecord(file, image.data()), DosError::None);
  ASSERT_EQ(CloseRecordFile(file), DosError::None);
  EXPECT_EQ(Get("KVDOOR.1"), image);
  EXPECT_EQ(WriteRecord(file, image.data()), DosError::FileNotOpen);
}

// Work on each piece that stamps every record it holds whole with the
// record's number, in its first bytes.
void StampWholeRecords(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  constexpr std::uint64_t kSize = 1453;
  for (std::uint64_t index = (offset + kSize - 1) / kSize; (index + 1) * kSize <= offset + count; ++index) {
    std::memcpy(bytes + (index * kSize - offset), &index, sizeof index);
  }
}

TEST_F(RecordFileTest, PieceWorkHasSeenEveryRecordTakenInPlaceWhole) {
  // Records cut at the edges of many pieces, the ring of pieces going round
  // several times, and a partial record at the end; read without locks. A
  // digest is not taken on a machine of too few cores: the records then
  // come as stored.
  constexpr std::uint16_t kSize = 1453;
  constexpr std::size_t kRecords = 2200;
  const std::string bytes = Pattern(kRecords * kSize + 700);
  Put("USERS.BIN", bytes);
  for (RecordPieceWorkLoad load : {RecordPieceWorkLoad::Parse, RecordPieceWorkLoad::Digest}) {
    SCOPED_TRACE(load == RecordPieceWorkLoad::Parse ? "parse" : "digest");
    RecordFile file;
    AssignRecordFile(file, "C:\\users.bin", kSize);
    ASSERT_EQ(ResetRecordFile(file), DosError::None);
    const bool worked = SetRecordPieceWork(file, StampWholeRecords, load);
    if (load == RecordPieceWorkLoad::Parse) {
      EXPECT_TRUE(worked);
    }
    std::vector<std::uint8_t> copy(kSize);
    std::size_t inPlace = 0;
    // As the user-base readers take them: in place while the buffer holds
    // a record, then on to the next piece, else copied.
    for (std::uint64_t index = 0; index < kRecords; ++index) {
      bool whole = file.buffer != nullptr && file.bufferEnd - file.bufferPos >= kSize;
      if (!whole) {
        ASSERT_EQ(ContinueRecordBuffer(file, whole), DosError::None);
      }
      std::string expected = bytes.substr(index * kSize, kSize);
      if (whole) {
        const std::uint8_t* record = file.buffer + file.bufferPos;
        file.bufferPos += kSize;
        if (worked) std::memcpy(expected.data(), &index, sizeof index);
        ASSERT_EQ(std::string(record, record + kSize), expected) << "record " << index << ", in place";
        ++inPlace;
      } else {
        ASSERT_EQ(ReadRecord(file, copy.data()), DosError::None);
        ASSERT_EQ(std::string(copy.begin(), copy.end()), expected) << "record " << index << ", copied";
      }
    }
    if (worked) {
      EXPECT_EQ(inPlace, kRecords);
    }
    bool whole = true;
    EXPECT_EQ(ContinueRecordBuffer(file, whole), DosError::None);
    EXPECT_FALSE(whole);
    EXPECT_EQ(ReadRecord(file, copy.data()), DosError::ShortRead);
    EXPECT_EQ(CloseRecordFile(file), DosError::None);
  }
}

TEST_F(RecordFileTest, AWriteAfterReadsLandsAfterTheRecordsRead) {
  const struct {
    std::size_t fileSize;
    std::size_t readFirst;  // records read before the write
  } cases[] = {
      {4000, 1},
      {3 * 1048576, 700},  // the file is being read ahead by then
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, " << c.readFirst << " records read");
    std::string bytes = Pattern(c.fileSize);
    Put("F.DAT", bytes);
    RecordFile file;
    AssignRecordFile(file, "C:\\F.DAT", 1000);
    ASSERT_EQ(ResetRecordFile(file), DosError::None);
    std::vector<std::uint8_t> record(1000);
    for (std::size_t r = 0; r < c.readFirst; ++r) ASSERT_EQ(ReadRecord(file, record.data()), DosError::None);
    std::string replacement(1000, 'R');
    // Reading may have fetched more of the file than was handed out; the write must still go where
    // the last record read ended.
    ASSERT_EQ(WriteRecord(file, replacement.data()), DosError::None);
    ASSERT_EQ(ReadRecord(file, record.data()), DosError::None);
    // After one record read, bytes 1000 to 1999 are replaced and the next read starts at 2000.
    const std::size_t after = (c.readFirst + 1) * 1000;
    EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(after, 1000));
    ASSERT_EQ(CloseRecordFile(file), DosError::None);
    EXPECT_EQ(Get("F.DAT"), bytes.substr(0, after - 1000) + replacement + bytes.substr(after));
  }
}

}  // namespace
