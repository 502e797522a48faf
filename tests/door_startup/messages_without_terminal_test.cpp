// The built door started as a BBS host may start it, with no terminal on
// standard input and output: a start-up failure's message, which no screen
// shows, reaches standard error, in the locale's characters. Never the
// caller's line, though, when the caller is on standard output (stdio).

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/host/cp437.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

class MessagesWithoutTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    const ShellResult made = Bbsgen(dir.Root().string(), "--users 5 --remote --port 9");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  // Standard error of the door run in the scratch directory with
  // `environment` and `arguments`, standard input and output not a terminal
  // (`streams` says where they go; standard error is what is returned).
  ShellResult Door(const std::string& environment, const std::string& arguments,
                   const std::string& streams = "</dev/null 2>&1 >/dev/null") {
    std::string unset;
    for (int n = 1; n <= 8; ++n) unset += "unset DOOR_COM" + std::to_string(n) + "; ";
    return Shell("(cd " + ShellQuote(dir.Root().string()) + "; " + unset + "export SYSTEM=" +
                 ShellQuote(dir.Root().string()) + " LC_ALL=C.UTF-8; " + environment + " " + USERLIST_BINARY +
                 " " + arguments + " " + streams + ")");
  }

  std::string UpperDir() const {
    std::string text = dir.Root().string();
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  ScratchDir dir;
};

const std::string kSquare = "\u25A0";  // 0xFE of code page 437

TEST_F(MessagesWithoutTerminalTest, EachStartFailureTellsStandardError) {
  // Node 1 of another BBS takes its call on COM2.
  const std::string com2 = dir.Path("com2");
  const ShellResult made = Bbsgen(com2, "--users 5 --remote --port 2");
  ASSERT_EQ(made.status, 0) << made.output;
  // The door's message, then the host's word on it.
  struct Case {
    const char* what;
    std::string environment;
    std::string arguments;
    std::string message;
  } const cases[] = {
      {"no argument", "", "", "Usage  : DOORNAME <Node Number>\n"},
      {"not a number", "", "7x", kSquare + " Invalid Node Number!\n"},
      {"SYSTEM unset", "unset SYSTEM;", "1",
       kSquare + " You Must have enviroment SYSTEM set to point to your bbs path!\n" + kSquare +
           " Example: SET SYSTEM=C:\\BBS\\\n"
           "set SYSTEM to the BBS directory, e.g. SYSTEM=/srv/bbs (a DOS path needs its DOOR_DRIVE_<X>)\n"},
      {"no CONFIG.2", "", "2",
       kSquare + " File Not Found: " + UpperDir() + "\\\\CONFIG.2\n" + "looked for " + dir.Path("CONFIG.2") + "\n"},
      {"a drive with no directory", "export SYSTEM='c:\\bbs';", "1",
       kSquare + " File Not Found: C:\\BBS\\\\CONFIG.1\nC: is not mapped: set DOOR_DRIVE_C\n"},
      {"port 9", "", "1",
       kSquare + " Failed to open port: 8907\nthe node configuration names COM9: ports are COM1 to COM8\n"},
      {"COM2 without its line", "export SYSTEM=" + ShellQuote(com2) + " DOOR_COM1=tcp:127.0.0.1:0;", "1",
       kSquare + " Failed to open port: 8906\nCOM2 has no line: set DOOR_COM2\n"},
      {"a locale without UTF-8", "export LC_ALL=C;", "7x",
       std::string(1, Cp437AsciiFallback(0xFE)) + " Invalid Node Number!\n"},
  };
  for (const Case& c : cases) {
    const ShellResult run = Door(c.environment, c.arguments);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.output, c.message) << c.what;
  }
}

TEST_F(MessagesWithoutTerminalTest, NothingOfTheSysopsReachesAStdioCaller) {
  // Standard error is the caller's line as well: the message stays off it.
  const ShellResult shared = Door("export DOOR_COM1=stdio;", "7x", "</dev/null 2>&1");
  EXPECT_EQ(shared.status, 0);
  EXPECT_EQ(shared.output, "");
  // Standard error of its own: the sysop's log gets it.
  const ShellResult own = Door("export DOOR_COM1=stdio;", "7x", "</dev/null >/dev/null 2>errors; cat errors");
  EXPECT_EQ(own.output, kSquare + " Invalid Node Number!\n");

  // The run-time error report keeps off the caller's line the same way.
  const std::string drop = dir.Read("KVDOOR.1");
  ASSERT_TRUE(dir.Write("KVDOOR.1", drop.substr(0, drop.size() - 1)));
  const ShellResult failed = Door("export DOOR_COM1=stdio;", "1", "</dev/null 2>&1");
  EXPECT_EQ(failed.status, 100);
  EXPECT_EQ(failed.output, "");
  const ShellResult logged = Door("export DOOR_COM1=stdio;", "1", "</dev/null >/dev/null 2>errors; cat errors");
  EXPECT_EQ(logged.output, "Runtime error 100: Disk read error\nwhile reading " + dir.Root().string() + "\\KVDOOR.1\n");
}

}  // namespace
