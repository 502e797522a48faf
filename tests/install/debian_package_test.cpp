// The Debian package as cpack makes it from this build: what it holds, the
// libraries it depends on, its version, what lintian says of it, and the
// door unpacked from it with dpkg -x.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "installed_run.h"
#include "tests/support/file_text.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::set<std::string> kPackagedFiles = {
    "usr/bin/bbsgen",
    "usr/bin/userlist",
    "usr/share/doc/userlist/README.md",
    "usr/share/doc/userlist/changelog.gz",
    "usr/share/doc/userlist/copyright",
    "usr/share/man/man1/bbsgen.1.gz",
    "usr/share/man/man1/userlist.1.gz",
};

constexpr const char* kLintian = "/usr/bin/lintian";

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

  // dpkg-shlibdeps found the libraries the programs link; the ones the door
  // loads itself are named too.
  const ShellResult depends = Shell("dpkg-deb -f " + ShellQuote(deb) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  for (const char* library : {"libc6", "libstdc++6", "libncursesw6", "libsqlite3-0", "libtelnet2"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << depends.output;
  }

  const std::string root = scratch.Path("root");
  const ShellResult unpacked = Shell("dpkg -x " + ShellQuote(deb) + " " + ShellQuote(root));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  EXPECT_EQ(FilesUnder(root), kPackagedFiles);

  // One version: the package's, the programs' and the changelog's newest
  // entry's.
  const ShellResult version = Shell("dpkg-deb -f " + ShellQuote(deb) + " Version");
  ASSERT_EQ(version.status, 0) << version.output;
  const std::string packaged = version.output.substr(0, version.output.find('\n'));
  for (const char* program : {"userlist", "bbsgen"}) {
    const ShellResult shown = Shell(ShellQuote(root + "/usr/bin/" + program) + " --version");
    EXPECT_EQ(shown.status, 0) << program;
    EXPECT_EQ(shown.output, std::string(program) + " " + packaged + "\n");
  }
  const ShellResult changelog = Shell("gzip -dc " + ShellQuote(root + "/usr/share/doc/userlist/changelog.gz"));
  EXPECT_EQ(changelog.output.rfind("userlist (" + packaged + ") ", 0), 0u) << changelog.output;
  // The copyright file carries the licence of LICENSE.
  const std::string copyright = FileText(root + "/usr/share/doc/userlist/copyright");
  EXPECT_NE(copyright.find("License: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("\n .\n The above copyright notice"), std::string::npos) << copyright;

  // The Debian tools find nothing to object to (errors and warnings; the
  // notes of -I are not the bar).
  if (access(kLintian, X_OK) == 0) {
    const ShellResult lint = Shell(std::string(kLintian) + " --fail-on error,warning " + ShellQuote(deb));
    std::string objections;
    std::istringstream lines(lint.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("E: ") || line.starts_with("W: ")) objections += line + "\n";
    }
    EXPECT_EQ(objections, "") << lint.output;
    EXPECT_EQ(lint.status, 0) << lint.output;
  }
  const PaneRun run = RunWithoutArguments(std::filesystem::path(root) / "usr/bin/userlist");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("Usage  : DOORNAME <Node Number>"), std::string::npos) << run.screen;
}

}  // namespace
