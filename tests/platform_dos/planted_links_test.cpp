// A symbolic link planted at the name of a file the program writes in a
// directory others may write: refused, or removed and the file made anew;
// the link's target is never written, nor created.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dos_fixture.h"

namespace {

// Each test plants OUT.TXT as a link in the scratch drive, opens that name through the DOS calls,
// then looks at the link and its target from the host side. The tests that loop share one
// directory across rows, so each row must end by removing both names.
class PlantedLinkTest : public DosDriveTest {
 protected:
  // OUT.TXT made a link to TARGET (holding "keep" unless `dangling`).
  void Plant(bool dangling) {
    if (!dangling) Put("TARGET", "keep");
    ASSERT_EQ(symlink(Host("TARGET").c_str(), Host("OUT.TXT").c_str()), 0);
  }

  bool IsLink(const std::string& relative) const {
    struct stat st {};
    // lstat reports on the link itself; stat, or HostExists, would follow it and call a dangling
    // link absent.
    return lstat(Host(relative).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
};

TEST_F(PlantedLinkTest, ARefusedLinkIsAccessDeniedAndItsTargetUntouched) {
  const struct {
    const char* what;
    bool dangling;
    DosError (*open)(TextFile&);
  } rows[] = {
      {"append", false, AppendText},
      {"rewrite", false, RewriteText},
      {"append to a dangling link", true, AppendText},
      {"rewrite a dangling link", true, RewriteText},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Plant(row.dangling);
    TextFile file;
    ASSERT_EQ(AssignText(file, "C:\\out.txt", FileLinks::Refuse), DosError::None);
    EXPECT_EQ(row.open(file), DosError::AccessDenied);
    EXPECT_EQ(file.mode, TextMode::Closed);
    EXPECT_TRUE(IsLink("OUT.TXT"));
    // For a dangling row this expects no TARGET: an open that followed the link with create would
    // have made one.
    EXPECT_EQ(HostExists("TARGET"), !row.dangling);
    if (!row.dangling) {
      EXPECT_EQ(Get("TARGET"), "keep");
    }
    DosHandle handle = kNoHandle;
    // The handle calls take the link policy as an argument, where a text file got it from
    // AssignText.
    EXPECT_EQ(DosCreate("C:\\OUT.TXT", handle, FileLinks::Refuse), DosError::AccessDenied);
    EXPECT_EQ(DosOpen("C:\\OUT.TXT", 2, handle, FileLinks::Refuse), DosError::AccessDenied);
    // symlink fails if OUT.TXT still exists, and a TARGET left from an earlier row would give a
    // dangling row a real target.
    unlink(Host("OUT.TXT").c_str());
    unlink(Host("TARGET").c_str());
  }
}

TEST_F(PlantedLinkTest, AReplacedLinkGivesWayToANewFile) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    Plant(dangling);
    TextFile file;
    ASSERT_EQ(AssignText(file, "C:\\OUT.TXT", FileLinks::Replace), DosError::None);
    ASSERT_EQ(RewriteText(file), DosError::None);
    ASSERT_EQ(WriteText(file, "new"), DosError::None);
    ASSERT_EQ(CloseText(file), DosError::None);
    // Reading "new" back is not enough, since Get follows links: the name must have stopped being
    // one.
    EXPECT_FALSE(IsLink("OUT.TXT"));
    EXPECT_EQ(Get("OUT.TXT"), "new");
    EXPECT_EQ(HostExists("TARGET"), !dangling);
    if (!dangling) {
      EXPECT_EQ(Get("TARGET"), "keep");
    }
    unlink(Host("OUT.TXT").c_str());
    unlink(Host("TARGET").c_str());
  }
}

TEST_F(PlantedLinkTest, ReplacingAFileLeftThereRewritesItUnlessItIsReadOnly) {
  Put("OUT.TXT", "an earlier run's");
  TextFile file;
  ASSERT_EQ(AssignText(file, "C:\\out.txt", FileLinks::Replace), DosError::None);
  ASSERT_EQ(RewriteText(file), DosError::None);
  ASSERT_EQ(WriteText(file, "new"), DosError::None);
  ASSERT_EQ(CloseText(file), DosError::None);
  EXPECT_EQ(Get("OUT.TXT"), "new");

  MakeReadOnly("OUT.TXT");
  // The closed file keeps its assignment, so it can be rewritten without another AssignText.
  // Replace does not extend to removing a read-only file and making it anew.
  EXPECT_EQ(RewriteText(file), DosError::AccessDenied);
  EXPECT_EQ(Get("OUT.TXT"), "new");
}

}  // namespace
