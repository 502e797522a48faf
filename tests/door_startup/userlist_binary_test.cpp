// The built door, run on a real terminal (a detached tmux pane): each start-up
// failure leaves its message on the sysop's screen, ends with its status and
// writes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "door/node_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

// 0xFE as the sysop's terminal draws it (code page 437: a small square).
const std::string kSquare = "\u25A0";

struct PaneRun {
  int status = -1;            // the door's exit status, -1 when it did not end
  std::vector<std::string> rows;  // the pane, trailing blanks dropped
};

// Runs `command` through sh in an 80x25 pane and waits for it to end. With
// `prompt` given, `keys` are typed once that text shows.
PaneRun RunInPane(const std::string& command, const std::string& prompt = "",
                  const std::string& keys = "") {
  TmuxPane pane;
  PaneRun run;
  if (!pane.Start(command)) return run;
  bool typed = prompt.empty();
  TmuxPane::WaitUntil(
      [&] {
        const std::string screen = pane.Screen();
        if (!typed && screen.find(prompt) != std::string::npos) {
          pane.SendKeys({keys});
          typed = true;
        }
        return screen.find("EXIT:") != std::string::npos;
      },
      std::chrono::seconds(10));
  run.status = pane.ExitStatus();
  const std::string screen = pane.Screen();
  std::size_t start = 0;
  while (start <= screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    run.rows.push_back(screen.substr(start, end - start));
    start = end + 1;
  }
  return run;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

class UserlistBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
  }

  // A sample BBS in the scratch directory, with capture on so that a run
  // that got too far would leave KVCAP1.CAP behind.
  void MakeBbs(const std::string& options = "") {
    const ShellResult made = Bbsgen(dir.Root().string(), "--users 5 --capture " + options);
    ASSERT_EQ(made.status, 0) << made.output;
    dropBefore = dir.Read("KVDOOR.1");
  }

  // The door run in the scratch directory with SYSTEM as given ("-" unsets
  // it) and the arguments as they stand in the shell text.
  PaneRun Door(const std::string& system, const std::string& arguments, const std::string& prompt = "",
               const std::string& keys = "") {
    std::string env = system == "-" ? "unset SYSTEM; " : "export SYSTEM=" + ShellQuote(system) + "; ";
    for (int n = 1; n <= 8; ++n) env += "unset DOOR_COM" + std::to_string(n) + "; ";
    return RunInPane("cd " + ShellQuote(dir.Root().string()) + "; " + env + USERLIST_BINARY + " " + arguments, prompt,
                     keys);
  }

  void ExpectNothingWritten(const std::string& context) {
    EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore) << context;
    EXPECT_FALSE(dir.Exists("KVCAP1.CAP")) << context;
    EXPECT_FALSE(dir.Exists("tmplst.1")) << context;
  }

  ScratchDir dir;
  std::string dropBefore;
};

const std::string kBanner = std::string(26, ' ') + "UserList door kit v1.0";
const std::string kRule(75, '-');

struct FatalCase {
  const char* name;
  std::string system;     // "-" unset, "@" the scratch directory
  std::string arguments;
  std::string setUp;      // "", "no-drop": the drop file removed
  std::vector<std::string> message;
};

TEST_F(UserlistBinaryTest, EachFatalStartErrorShowsBannerRuleAndMessage) {
  MakeBbs();
  const std::string upperDir = [this] {
    std::string text = dir.Root().string();
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  const FatalCase cases[] = {
      {"no argument", "@", "", "", {"Usage  : DOORNAME <Node Number>"}},
      {"not a number", "@", "7x", "", {kSquare + " Invalid Node Number!"}},
      {"node 0", "@", "0", "", {kSquare + " Invalid Node Number!"}},
      {"node 256", "@", "256", "", {kSquare + " Invalid Node Number!"}},
      {"SYSTEM unset", "-", "1", "",
       {kSquare + " You Must have enviroment SYSTEM set to point to your bbs path!",
        kSquare + " Example: SET SYSTEM=C:\\BBS\\"}},
      {"SYSTEM empty", "", "1", "",
       {kSquare + " You Must have enviroment SYSTEM set to point to your bbs path!",
        kSquare + " Example: SET SYSTEM=C:\\BBS\\"}},
      {"no CONFIG.2", "@", "2", "", {kSquare + " File Not Found: " + upperDir + "\\\\CONFIG.2"}},
      {"no KVDOOR.1", "@", "1", "no-drop", {kSquare + " File Not Found: " + upperDir + "\\KVDOOR.1"}},
  };
  for (const FatalCase& c : cases) {
    if (c.setUp == "no-drop") {
      std::filesystem::remove(dir.Path("KVDOOR.1"));
      dropBefore = "<missing>";
    }
    const PaneRun run = Door(c.system == "@" ? dir.Root().string() : c.system, c.arguments);
    EXPECT_EQ(run.status, 0) << c.name << "\n" << Joined(run.rows);
    ASSERT_GE(run.rows.size(), 3 + c.message.size()) << c.name;
    EXPECT_EQ(run.rows[0], kBanner) << c.name;
    EXPECT_EQ(run.rows[1], kRule) << c.name;
    for (std::size_t i = 0; i < c.message.size(); ++i) EXPECT_EQ(run.rows[2 + i], c.message[i]) << c.name;
    ExpectNothingWritten(c.name);
  }
}

TEST_F(UserlistBinaryTest, PortFailuresShowOneLineAndEndWithZero) {
  struct PortCase {
    const char* name;
    std::string port;
    std::string code;  // "" any code the layer gives for a port with no UART
  };
  const PortCase cases[] = {
      {"port 1 without a line", "1", ""},
      {"port 0", "0", "8907"},
      {"port 9", "9", "8907"},
  };
  for (const PortCase& c : cases) {
    MakeBbs("--remote --port " + c.port);
    const PaneRun run = Door(dir.Root().string(), "1");
    EXPECT_EQ(run.status, 0) << c.name << "\n" << Joined(run.rows);
    ASSERT_FALSE(run.rows.empty());
    const std::string prefix = kSquare + " Failed to open port: ";
    ASSERT_EQ(run.rows[0].substr(0, prefix.size()), prefix) << c.name << "\n" << Joined(run.rows);
    const std::string code = run.rows[0].substr(prefix.size());
    if (c.code.empty()) {
      EXPECT_TRUE(code == "8905" || code == "8906") << code;
    } else {
      EXPECT_EQ(code, c.code) << c.name;
    }
    EXPECT_EQ(run.rows[1], "EXIT:0") << c.name;
    EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore) << c.name;
    EXPECT_FALSE(dir.Exists("tmplst.1")) << c.name;
    std::filesystem::remove(dir.Path("KVCAP1.CAP"));
  }
}

TEST_F(UserlistBinaryTest, FailedFileOperationEndsWithTheErrorNumber) {
  struct FileCase {
    const char* name;
    std::string setUp;
    int status;
  };
  const FileCase cases[] = {
      {"drop file one byte short", "truncate", 100},
      {"configuration read-only", "read-only", 5},
      // Capture asked for, and the capture file cannot be created.
      {"capture directory missing", "no-capture-dir", 3},
  };
  for (const FileCase& c : cases) {
    MakeBbs();
    if (c.setUp == "truncate") {
      ASSERT_TRUE(dir.Write("KVDOOR.1", dropBefore.substr(0, dropBefore.size() - 1)));
      dropBefore = dir.Read("KVDOOR.1");
    } else if (c.setUp == "read-only") {
      ASSERT_EQ(chmod(dir.Path("CONFIG.1").c_str(), 0444), 0);
    } else {
      const std::string bytes = dir.Read("CONFIG.1");
      ASSERT_EQ(bytes.size(), kNodeConfigSize);
      NodeConfig config;
      std::copy(bytes.begin(), bytes.end(), config.bytes.begin());
      config.SetCaptureDir(ShortString(dir.Path("nowhere")));
      ASSERT_TRUE(dir.Write("CONFIG.1", std::string(config.bytes.begin(), config.bytes.end())));
    }
    const PaneRun run = Door(dir.Root().string(), "1");
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << Joined(run.rows);
    EXPECT_NE(Joined(run.rows).find("Runtime error " + std::to_string(c.status)), std::string::npos)
        << Joined(run.rows);
    ExpectNothingWritten(c.name);
    ASSERT_EQ(chmod(dir.Path("CONFIG.1").c_str(), 0644), 0);
  }
}

TEST_F(UserlistBinaryTest, LocalStartDrawsTheBarAndRunsTheLister) {
  MakeBbs("--name 'Ann Example'");
  const PaneRun run = Door(dir.Root().string(), "1", "Enter user-string", "Enter");
  EXPECT_EQ(run.status, 0) << Joined(run.rows);
  ASSERT_GE(run.rows.size(), 3u);
  EXPECT_EQ(run.rows[0].substr(0, 11), "Ann Example") << Joined(run.rows);
  EXPECT_NE(run.rows[1].find("CnfAxs:[ABC]"), std::string::npos) << Joined(run.rows);
  // The capture file was asked for and the lister ended normally: the drop
  // file is not written back on that end.
  EXPECT_TRUE(dir.Exists("KVCAP1.CAP"));
  EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore);
}

}  // namespace
