// The Debian package as cpack makes it from this build: what it holds, the
// libraries it depends on, and the door unpacked from it with dpkg -x.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "installed_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::set<std::string> kPackagedFiles = {
    "usr/bin/bbsgen",
    "usr/bin/userlist",
    "usr/share/doc/userlist/README.md",
    "usr/share/man/man1/bbsgen.1",
    "usr/share/man/man1/userlist.1",
};

// The regular files of `dpkg-deb -c`, without the leading "./".
std::set<std::string> Listed(const std::string& listing) {
  std::set<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '-') continue;
    const std::size_t path = line.rfind(" ./");
    if (path != std::string::npos) files.insert(line.substr(path + 3));
  }
  return files;
}

TEST(DebianPackage, HoldsTheInstalledFilesDependsOnItsLibrariesAndItsDoorRuns) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Ok());
  // Made outside the build directory so that runs side by side never share a
  // package or cpack's staging tree.
  const ShellResult packed = Shell(std::string(CPACK_PROGRAM) + " -G DEB --config " +
                                   ShellQuote(std::string(USERLIST_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                                   ShellQuote(scratch.Path("out")));
  ASSERT_EQ(packed.status, 0) << packed.output;
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path("out"))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("userlist_") && name.ends_with(".deb")) deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << packed.output;

  const ShellResult listing = Shell("dpkg-deb -c " + ShellQuote(deb));
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_EQ(Listed(listing.output), kPackagedFiles) << listing.output;

  // dpkg-shlibdeps found the libraries the programs link.
  const ShellResult depends = Shell("dpkg-deb -f " + ShellQuote(deb) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  for (const char* library : {"libc6", "libstdc++6", "libncursesw6"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << depends.output;
  }

  const std::string root = scratch.Path("root");
  const ShellResult unpacked = Shell("dpkg -x " + ShellQuote(deb) + " " + ShellQuote(root));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  EXPECT_EQ(FilesUnder(root), kPackagedFiles);
  const PaneRun run = RunWithoutArguments(std::filesystem::path(root) / "usr/bin/userlist");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("Usage  : DOORNAME <Node Number>"), std::string::npos) << run.screen;
}

}  // namespace
