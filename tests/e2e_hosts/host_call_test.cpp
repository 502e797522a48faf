// The door started by a Linux BBS host with a text drop file: a stand-in
// host accepts the caller, writes the drop file and runs the real door on
// the caller's socket (handed over as a descriptor, or as the door's
// standard streams) with the host's own user base. The caller's bytes, the
// sysop's screen in tmux, the exit status and the host's files show what the
// run did; the host's files are never changed.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";
constexpr const char* kListEnd = "UserList v1.0 - the user lister door";
constexpr const char* kBackAtTheBbs = "BACK AT THE BBS";

// How a host hands the door its caller.
struct Host {
  const char* name;
  const char* dropOption;  // bbs_handover's drop-file option
  const char* dropName;    // the file it writes
  const char* handOver;    // descriptor, or stdio
  const char* users;       // DOOR_USERS, below the BBS directory
  const char* environment = "";
};

void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

const Host kHosts[] = {
    // Synchronet's socket I/O: DOOR32.SYS of comm type 2, its handle the
    // inherited socket, telnet already taken out by the host.
    {"Synchronet, socket and DOOR32.SYS", "--door32", "door32.sys", "5", "sbbs:data/user/user.tab"},
    // A host's standard I/O with DOOR.SYS: the caller on the door's own
    // standard streams.
    {"standard I/O and DOOR.SYS", "--doorsys", "DOOR.SYS", "stdio", "enigma:db/user.sqlite3"},
    // The same, the line given as a sysop would give it.
    {"DOOR_COM1=stdio and DOOR.SYS", "--doorsys", "DOOR.SYS", "stdio", "sbbs:data/user/user.tab", "DOOR_COM1=stdio"},
};

class HostCallTest : public ::testing::TestWithParam<Host> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
    const ShellResult made = Bbsgen(dir.Path("bbs"),
                                    "--users 30 --users sbbs --users enigma --security 77 --seconds 2700"
                                    " --macro '1=Greetings from the sysop'");
    ASSERT_EQ(made.status, 0) << made.output;
    before = HostFiles();
  }

  // Every file of the host's, by path below the BBS directory, with its
  // bytes, and for the SQLite database its size and modification time too.
  std::map<std::string, std::string> HostFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path("bbs"))) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), dir.Path("bbs")).string();
      struct stat info {};
      stat(entry.path().c_str(), &info);
      files[name] = dir.Read("bbs/" + name) + "|" + std::to_string(info.st_size) + "|" +
                    std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return files;
  }

  // The host on node 1: it writes the drop file in its node directory and
  // runs the door there, with the options a host's door set-up gives it.
  // The sysop's screen is the pane's terminal, named for the door since its
  // standard streams may be the caller's.
  void StartHost(const Host& host, const std::string& environment = "") {
    const std::string bbs = dir.Path("bbs");
    drop = dir.Path("node1/") + host.dropName;
    std::filesystem::create_directories(dir.Path("node1"));
    // DOOR_USERS's path below the BBS directory.
    std::string users = host.users;
    users.insert(users.find(':') + 1, bbs + "/");
    const std::string door = std::string(USERLIST_BINARY) + " --dropfile " + ShellQuote(drop) + " --users " +
                             ShellQuote(users) + " 1";
    const std::string command = "cd " + ShellQuote(dir.Path("node1")) + " && DOOR_SYSOP_TTY=$(tty) " +
                                host.environment + " " + environment + " " + BBS_HANDOVER_BINARY + " " +
                                host.dropOption + " " + ShellQuote(drop) + " " + ShellQuote(dir.Path("port")) + " " +
                                host.handOver + " " + door;
    ASSERT_TRUE(pane.Start(command));
    ASSERT_TRUE(TmuxPane::WaitUntil([&] { return dir.Exists("port"); }, std::chrono::seconds(20))) << pane.Screen();
    ASSERT_TRUE(caller.Connect("127.0.0.1", std::stoi(dir.Read("port")), false));
    ASSERT_TRUE(caller.WaitFor(kPrompt)) << caller.Data() << "\n--- sysop:\n" << pane.Screen();
    dropWritten = dir.Read("node1/" + std::string(host.dropName));
  }

  ScratchDir dir;
  TmuxPane pane;
  LineCaller caller;
  std::map<std::string, std::string> before;
  std::string drop;
  std::string dropWritten;
};

TEST_P(HostCallTest, TheCallerGetsTheListOfTheHostsUsersAndGoesBackToTheBbs) {
  StartHost(GetParam());
  // The sysop's status bar shows the call the drop file describes.
  ASSERT_TRUE(pane.WaitFor("Joe Caller")) << pane.Screen();
  const std::string bar = pane.Screen();
  EXPECT_NE(bar.find("SecLvl:[100] Left: 60"), std::string::npos) << bar;
  ASSERT_TRUE(caller.Send("\r"));
  ASSERT_TRUE(caller.WaitFor(kBackAtTheBbs)) << caller.Data() << "\n--- sysop:\n" << pane.Screen();
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  const std::string& got = caller.Data();
  EXPECT_NE(got.find(kListEnd), std::string::npos) << got;
  // The caller's own entry in its colour, from the host's user base.
  EXPECT_NE(got.find("\x1b[1;34mJoe Caller"), std::string::npos) << got;
  // The list ended before the host spoke again.
  EXPECT_LT(got.find(kListEnd), got.find(kBackAtTheBbs));
  EXPECT_EQ(HostFiles(), before);
  EXPECT_EQ(dir.Read("node1/" + std::string(GetParam().dropName)), dropWritten);
}

TEST_P(HostCallTest, TheSysopsAltXLeavesTheCallerWithTheHost) {
  StartHost(GetParam());
  pane.SendKeys({"M-x"});
  ASSERT_TRUE(caller.WaitFor(kBackAtTheBbs)) << caller.Data() << "\n--- sysop:\n" << pane.Screen();
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  // The drop file is the host's: not written back, and no file of our own
  // format appears beside it.
  EXPECT_EQ(dir.Read("node1/" + std::string(GetParam().dropName)), dropWritten);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("node1")), {}), 1);
  EXPECT_EQ(HostFiles(), before);
}

// With SYSTEM naming the BBS directory, its CONFIG.<node> gives the node
// configuration's settings: the sysop's macro reaches the caller.
TEST_P(HostCallTest, TheNodeConfigurationComesFromSystemWhenItHoldsOne) {
  StartHost(GetParam(), "SYSTEM=" + ShellQuote(dir.Path("bbs")));
  pane.SendKeys({"S-F1"});
  ASSERT_TRUE(caller.WaitFor("Greetings from the sysop")) << caller.Data() << "\n--- sysop:\n" << pane.Screen();
  pane.SendKeys({"M-x"});
  ASSERT_TRUE(caller.WaitFor(kBackAtTheBbs)) << caller.Data();
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  // Neither CONFIG.1 nor the BBS's own drop file is written.
  EXPECT_EQ(HostFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostCallTest, ::testing::ValuesIn(kHosts),
                         [](const ::testing::TestParamInfo<Host>& info) {
                           if (*info.param.environment != '\0') return std::string("ExplicitStdio");
                           return std::string(std::string(info.param.handOver) == "stdio" ? "StandardIo" : "Socket");
                         });

}  // namespace

namespace {

// A caller who resets the connection while the door reads it: the stand-in
// host's word to the caller afterwards fails, and it says so and ends with
// the door's status (here cat's, which read the reset), not killed by the
// failed write.
TEST(HostStandIn, ACallerWhoResetsLeavesTheHostWithTheDoorsStatus) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(std::string(BBS_HANDOVER_BINARY) + " " + ShellQuote(dir.Path("port")) + " stdio cat"));
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return dir.Exists("port"); }, std::chrono::seconds(20))) << pane.Screen();
  LineCaller caller;
  ASSERT_TRUE(caller.Connect("127.0.0.1", std::stoi(dir.Read("port")), false));
  const linger reset{1, 0};
  ASSERT_EQ(setsockopt(caller.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  caller.Close();
  EXPECT_EQ(pane.WaitForExit(), 1) << pane.Screen();
  EXPECT_NE(pane.Screen().find("bbs_handover: the caller is gone"), std::string::npos) << pane.Screen();
}

// A drop file the door cannot use: its message on the sysop's terminal,
// left there after the end, and status 1.
TEST(HostDropFileOnTerminal, ABadDropFileIsShownOnTheSysopsScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("door32.sys", "2\r\n7\r\n38400\r\n"));
  TmuxPane pane;
  ASSERT_TRUE(pane.Start("cd " + ShellQuote(dir.Root().string()) + " && DOOR_DROPFILE=door32.sys " +
                         USERLIST_BINARY + " 1"));
  EXPECT_EQ(pane.WaitForExit(), 1) << pane.Screen();
  EXPECT_NE(pane.Screen().find("DOOR_DROPFILE=door32.sys: too few lines: 3, a DOOR32.SYS has at least 11"),
            std::string::npos)
      << pane.Screen();
}

}  // namespace
