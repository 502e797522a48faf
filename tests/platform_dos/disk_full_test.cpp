// A disk that takes no more bytes gives the short write, 101, at every level
// a program writes through. /dev/full is such a disk: it opens, and every
// write to it fails with ENOSPC.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos.h"

namespace {

// Opens the full device through a raw DOS handle, a record file and a text file in turn, and
// returns the error of the step that should meet the disk. The loop at the end expects ShortWrite
// from each case. A failure in an earlier step, such as the open, is returned at once and so shows
// up as a mismatch.
constexpr const char* kFullDisk = "/dev/full";

struct FullDiskCase {
  const char* what;
  std::function<DosError()> write;
};

TEST(DiskFull, EveryWayOfWritingGivesShortWrite) {
  if (access(kFullDisk, W_OK) != 0) GTEST_SKIP() << kFullDisk << " is not there";
  const FullDiskCase cases[] = {
      {"DOS write call",
       [] {
         DosHandle handle = kNoHandle;
         if (DosError e = DosOpen(kFullDisk, 1, handle); e != DosError::None) return e;
         // A marker no six-byte write could give: the count must be set to 0 on failure too, not
         // left alone.
         std::uint16_t written = 99;
         DosError e = DosWrite(handle, "record", 6, written);
         EXPECT_EQ(written, 0);
         EXPECT_EQ(DosClose(handle), DosError::None);
         return e;
       }},
      {"record written",
       [] {
         RecordFile file;
         AssignRecordFile(file, kFullDisk, 16);
         if (DosError e = RewriteRecordFile(file); e != DosError::None) return e;
         const std::uint8_t record[16] = {1, 2, 3};
         DosError e = WriteRecord(file, record);
         // The failure belongs to the write; the close afterwards has to succeed and not report it
         // a second time.
         EXPECT_EQ(CloseRecordFile(file), DosError::None);
         return e;
       }},
      // Text waits in the buffer: the close is where it meets the disk.
      {"text line at the close",
       [] {
         TextFile file;
         if (DosError e = AssignText(file, kFullDisk); e != DosError::None) return e;
         if (DosError e = RewriteText(file); e != DosError::None) return e;
         if (DosError e = WriteTextLine(file, "a line"); e != DosError::None) return e;
         DosError e = CloseText(file);
         EXPECT_EQ(file.mode, TextMode::Closed) << "the handle is given back all the same";
         return e;
       }},
      {"text that fills the buffer",
       [] {
         TextFile file;
         if (DosError e = AssignText(file, kFullDisk); e != DosError::None) return e;
         if (DosError e = RewriteText(file); e != DosError::None) return e;
         // The error must come from this call. The result of the close below is ignored, so an
         // error reported only there would fail the case.
         DosError e = WriteText(file, std::string(300, 'x'));
         CloseText(file);
         return e;
       }},
      {"text block written at once",
       [] {
         TextFile file;
         if (DosError e = AssignText(file, kFullDisk); e != DosError::None) return e;
         if (DosError e = RewriteText(file); e != DosError::None) return e;
         // More than the 65535 that DosWrite's 16-bit count can express, so the block is too big
         // for one such call.
         DosError e = WriteTextBlock(file, std::string(100000, 'x'));
         CloseText(file);
         return e;
       }},
  };
  for (const FullDiskCase& c : cases) {
    EXPECT_EQ(c.write(), DosError::ShortWrite) << c.what;
  }
}

}  // namespace
