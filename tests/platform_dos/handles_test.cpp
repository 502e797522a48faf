// The DOS handle calls: access codes, the read-only attribute, truncation,
// seeking and the handle table.

#include <vector>

#include "dos_fixture.h"

namespace {

// Runs the DOS handle calls against files placed straight on the host, then checks both the error
// returned and the bytes the host file ends up with. A handle comes from DosOpen or DosCreate,
// carries the read, write and seek calls, and goes back through DosClose. Handle variables begin
// at kNoHandle, so a test can tell whether an open that failed left them alone.
class HandleTest : public DosDriveTest {};

struct AccessCase {
  std::uint8_t mode;
  DosError error;
};

TEST_F(HandleTest, ReadOnlyFileRefusesEveryWriteAccessEvenForRoot) {
  Put("LOCKED.TXT", "locked");
  MakeReadOnly("LOCKED.TXT");
  // The low bits of the mode choose the access and the 0x40 and 0x10 bits the sharing: 0x42 and
  // 0x12 both ask for read/write (2) and are refused, while 0x40 asks for reading (0) and opens.
  // For root the host's own permission check would not stop a write.
  const AccessCase cases[] = {
      {0x02, DosError::AccessDenied}, {0x42, DosError::AccessDenied}, {0x01, DosError::AccessDenied},
      {0x12, DosError::AccessDenied}, {0x00, DosError::None},         {0x40, DosError::None},
  };
  for (const AccessCase& c : cases) {
    DosHandle handle = kNoHandle;
    EXPECT_EQ(DosOpen("C:\\locked.txt", c.mode, handle), c.error) << int(c.mode);
    if (handle != kNoHandle) {
      EXPECT_EQ(DosClose(handle), DosError::None);
    }
  }
  DosHandle handle = kNoHandle;
  // A create that got through would empty the file and a delete would remove it, so the content is
  // compared after both.
  EXPECT_EQ(DosCreate("C:\\LOCKED.TXT", handle), DosError::AccessDenied);
  EXPECT_EQ(DosDelete("C:\\LOCKED.TXT"), DosError::AccessDenied);
  EXPECT_EQ(Get("LOCKED.TXT"), "locked");
}

TEST_F(HandleTest, DenyNoneReadWriteOpensAnOrdinaryFile) {
  Put("CONFIG.1", "0123456789");
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosOpen("C:\\CONFIG.1", 0x42, handle), DosError::None);
  char buffer[16];
  std::uint16_t got = 0;
  ASSERT_EQ(DosRead(handle, buffer, sizeof buffer, got), DosError::None);
  EXPECT_EQ(std::string(buffer, got), "0123456789");
  // Starts at a value the seek cannot give, so the 2 must come from the call. The read left the
  // position at 10; seeking to 2 from the start makes "ab" replace the digits 2 and 3 and nothing
  // else.
  std::uint32_t position = 99;
  ASSERT_EQ(DosSeek(handle, 2, 0, position), DosError::None);
  EXPECT_EQ(position, 2u);
  std::uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "ab", 2, written), DosError::None);
  EXPECT_EQ(written, 2);
  ASSERT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(Get("CONFIG.1"), "01ab456789");
}

TEST_F(HandleTest, BadAccessCodesAndHandlesAreRefused) {
  Put("F", "x");
  DosHandle handle = kNoHandle;
  EXPECT_EQ(DosOpen("C:\\F", 0x03, handle), DosError::InvalidAccessCode);
  EXPECT_EQ(handle, kNoHandle);

  ASSERT_EQ(DosOpen("C:\\F", 0x00, handle), DosError::None);
  std::uint16_t written = 0;
  EXPECT_EQ(DosWrite(handle, "y", 1, written), DosError::AccessDenied);
  ASSERT_EQ(DosClose(handle), DosError::None);
  // The number was valid a moment ago; once closed it must be refused for closing and for reading
  // alike.
  EXPECT_EQ(DosClose(handle), DosError::InvalidHandle);
  std::uint16_t got = 0;
  char c;
  EXPECT_EQ(DosRead(handle, &c, 1, got), DosError::InvalidHandle);
  EXPECT_EQ(DosRead(0, &c, 1, got), DosError::InvalidHandle);
  EXPECT_EQ(Get("F"), "x");
}

TEST_F(HandleTest, WriteOfNoBytesTruncatesAtThePosition) {
  Put("LOG", "keep|drop this");
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosOpen("C:\\LOG", 0x02, handle), DosError::None);
  std::uint32_t position = 0;
  // The file has 14 bytes, so 10 back from the end (origin 2) is 4, just after "keep".
  ASSERT_EQ(DosSeek(handle, -10, 2, position), DosError::None);
  EXPECT_EQ(position, 4u);
  // Not zero beforehand, so the check shows that the call stores the count.
  std::uint16_t written = 7;
  ASSERT_EQ(DosWrite(handle, nullptr, 0, written), DosError::None);
  EXPECT_EQ(written, 0);
  ASSERT_EQ(DosSeek(handle, 0, 2, position), DosError::None);
  EXPECT_EQ(position, 4u);
  ASSERT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(Get("LOG"), "keep");
}

TEST_F(HandleTest, CreateTruncatesAndDeleteRemoves) {
  Put("OLD.TXT", "old contents");
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosCreate("C:\\old.txt", handle), DosError::None);
  ASSERT_EQ(DosClose(handle), DosError::None);
  EXPECT_EQ(Get("OLD.TXT"), "");

  EXPECT_EQ(DosDelete("C:\\Old.Txt"), DosError::None);
  EXPECT_FALSE(HostExists("OLD.TXT"));
  // Only the last component is missing here, which gives FileNotFound; a missing directory on the
  // way gives PathNotFound.
  EXPECT_EQ(DosDelete("C:\\OLD.TXT"), DosError::FileNotFound);
  EXPECT_EQ(DosDelete("C:\\GONE\\OLD.TXT"), DosError::PathNotFound);
  MakeDir("SUB");
  EXPECT_EQ(DosDelete("C:\\SUB"), DosError::AccessDenied);
  EXPECT_EQ(DosCreate("C:\\GONE\\NEW.TXT", handle), DosError::PathNotFound);
}

TEST_F(HandleTest, AFullTableGivesTooManyOpenFilesAndFreesAgain) {
  Put("F", "x");
  std::vector<DosHandle> handles;
  DosError error = DosError::None;
  // The bound ends the loop if the table never fills; error is then still None and the check below
  // fails instead of the test running on.
  while (handles.size() < 10000) {
    DosHandle handle = kNoHandle;
    error = DosOpen("C:\\F", 0, handle);
    if (error != DosError::None) break;
    handles.push_back(handle);
  }
  EXPECT_EQ(error, DosError::TooManyOpenFiles);
  EXPECT_GT(handles.size(), 15u);
  for (DosHandle h : handles) EXPECT_EQ(DosClose(h), DosError::None);
  DosHandle handle = kNoHandle;
  EXPECT_EQ(DosOpen("C:\\F", 0, handle), DosError::None);
  EXPECT_EQ(DosClose(handle), DosError::None);
}

}  // namespace
