// The built door on a terminal, on a sample BBS whose files lie on a mapped
// DOS drive: the search prompt is answered at the local keyboard, then the
// list is built, shown and deleted, or a failed file operation ends the run
// with its error number and leaves an earlier list file alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/shell_run.h"
#include "tmux_support.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";
constexpr const char* kEarlierList = "left from an earlier run";

bool AnyRowHas(const CapturedScreen& screen, const std::string& text) {
  for (std::size_t r = 0; r < screen.size(); ++r) {
    if (RowText(screen, r).find(text) != std::string::npos) return true;
  }
  return false;
}

// The exit status the shell printed after the door, or -1.
int ExitStatus(const CapturedScreen& screen) {
  for (std::size_t r = 0; r < screen.size(); ++r) {
    const std::string row = RowText(screen, r);
    if (row.starts_with("EXIT:")) return std::stoi(row.substr(5));
  }
  return -1;
}

std::string Dump(const CapturedScreen& screen) {
  std::string out;
  for (std::size_t r = 0; r < screen.size(); ++r) out += RowText(screen, r) + "\n";
  return out;
}

struct ListerCase {
  const char* arguments;
  int status;
  const char* shown;  // a line the sysop's screen shows at the end
};

const ListerCase kCases[] = {
    {"1", 2, "Runtime error 2: File not found"},     // Users.Cnf is not there
    {"1 01", 2, "Runtime error 2: File not found"},  // nor with a second argument other than "1"
    {"1 1", 0, "UserList v1.0"},                     // Users.Dat is: the list's title line
};

void PrintTo(const ListerCase& c, std::ostream* os) { *os << '"' << c.arguments << '"'; }

class ListerRunTest : public ::testing::TestWithParam<ListerCase> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(ListerRunTest, ExitStatusAndTheListFile) {
  const ListerCase& c = GetParam();
  TmuxSession tmux;
  const std::string bbs = tmux.Dir() + "/bbs";
  const ShellResult made = Bbsgen(bbs, "--users 40 --user-files dat --dos-drive C");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string listFile = bbs + "/tmplst.1";
  std::ofstream(listFile) << kEarlierList;

  std::ostringstream script;
  script << "cd '" << bbs << "'\n"
         << "export SYSTEM='C:\\' DOOR_DRIVE_C='" << bbs << "' TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8\n";
  for (int n = 1; n <= 8; ++n) script << "unset DOOR_COM" << n << "\n";
  script << "'" << USERLIST_BINARY << "' " << c.arguments << "\n"
         << "echo \"EXIT:$?\"\n"
         << "exec sleep 600\n";
  ASSERT_TRUE(tmux.Start(script.str()));

  CapturedScreen screen;
  ASSERT_TRUE(tmux.WaitFor([](const CapturedScreen& s) { return AnyRowHas(s, kPrompt); }, screen)) << Dump(screen);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([](const CapturedScreen& s) { return ExitStatus(s) >= 0; }, screen, 10000))
      << Dump(screen);

  EXPECT_EQ(ExitStatus(screen), c.status) << Dump(screen);
  EXPECT_TRUE(AnyRowHas(screen, c.shown)) << Dump(screen);
  // The user file is opened before the list file is created: a failure
  // there leaves the old list alone; a complete run deletes its own.
  if (c.status == 0) {
    EXPECT_FALSE(std::filesystem::exists(listFile));
  } else {
    EXPECT_EQ(FileText(listFile), kEarlierList);
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, ListerRunTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.arguments;
  for (char& ch : name) {
    if (ch == ' ') ch = '_';
  }
  return "Args_" + name;
});

}  // namespace
