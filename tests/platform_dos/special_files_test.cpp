// Host files that are not disk files. A FIFO has no DOS counterpart and is
// refused at the open, before a byte is read (held open read/write it is its
// own writer and never ends); a file of records must be a disk file, so a
// device such as /dev/zero, whose reads never end, is refused there too.
// Devices still open for the plain DOS calls, as NUL and CON do on DOS.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "dos_fixture.h"

namespace {

class SpecialFileTest : public DosDriveTest {
 protected:
  void SetUp() override {
    DosDriveTest::SetUp();
    ASSERT_EQ(mkfifo(Host("USERS.CNF").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", Host("ZERO.CNF").c_str()), 0);
  }
};

struct RefusedCase {
  const char* what;
  std::function<DosError(DosHandle&)> open;
};

TEST_F(SpecialFileTest, AFifoIsRefusedWithAccessDeniedWhateverTheAccess) {
  const RefusedCase cases[] = {
      {"open for reading and writing", [](DosHandle& h) { return DosOpen("C:\\users.cnf", 2, h); }},
      {"open deny-none read/write", [](DosHandle& h) { return DosOpen("C:\\USERS.CNF", 0x42, h); }},
      {"create", [](DosHandle& h) { return DosCreate("C:\\USERS.CNF", h); }},
  };
  for (const RefusedCase& c : cases) {
    DosHandle handle = kNoHandle;
    EXPECT_EQ(c.open(handle), DosError::AccessDenied) << c.what;
    EXPECT_EQ(handle, kNoHandle) << c.what;
    if (handle != kNoHandle) DosClose(handle);
  }
  // Last, as these are the ones that can hang: on the host an open for
  // reading alone waits for a writer, and one for writing alone for a reader.
  for (const std::uint8_t access : {0, 1}) {
    DosHandle handle = kNoHandle;
    EXPECT_EQ(DosOpen("C:\\USERS.CNF", access, handle), DosError::AccessDenied) << int{access};
  }
}

TEST_F(SpecialFileTest, AFileOfRecordsMustBeADiskFile) {
  for (const char* name : {"C:\\USERS.CNF", "C:\\ZERO.CNF", "/dev/null"}) {
    RecordFile file;
    AssignRecordFile(file, name, 500);
    EXPECT_EQ(ResetRecordFile(file), DosError::AccessDenied) << name;
    EXPECT_EQ(file.handle, kNoHandle) << name;
  }
  Put("REAL.CNF", std::string(1000, 'r'));
  RecordFile real;
  AssignRecordFile(real, "C:\\REAL.CNF", 500);
  EXPECT_EQ(ResetRecordFile(real), DosError::None);
  EXPECT_EQ(CloseRecordFile(real), DosError::None);
}

TEST_F(SpecialFileTest, DevicesStillServeThePlainCalls) {
  DosHandle handle = kNoHandle;
  ASSERT_EQ(DosOpen("C:\\ZERO.CNF", 0, handle), DosError::None);
  char bytes[4] = {1, 1, 1, 1};
  std::uint16_t got = 0;
  EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, got), DosError::None);
  EXPECT_EQ(got, sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(4, '\0'));
  EXPECT_EQ(DosClose(handle), DosError::None);

  ASSERT_EQ(DosOpen("/dev/null", 1, handle), DosError::None);
  std::uint16_t written = 0;
  EXPECT_EQ(DosWrite(handle, "gone", 4, written), DosError::None);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(DosClose(handle), DosError::None);
}

}  // namespace
