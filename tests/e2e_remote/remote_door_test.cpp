// The whole door for a remote caller: the sysop's terminal in tmux, the
// caller on the other end of a real line (telnet, a tty that is a pty, a
// socket handed over by a BBS, the door's own standard streams). What the
// caller receives, the capture file, the drop file and the exit status show
// what the run did.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "door/node_files.h"
#include "tests/support/line_caller.h"
#include "tests/support/listening_port.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";
constexpr const char* kSocat = "/usr/bin/socat";

class RemoteDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
  }

  void TearDown() override {
    pane.Kill();
    if (ptySlave >= 0) close(ptySlave);
  }

  // A sample BBS of 40 users, node 1, a remote call on COM1 at 38400 with
  // the capture file on.
  void MakeBbs(const std::string& options = "") {
    const ShellResult made =
        Bbsgen(dir.Root().string(), "--users 40 --remote --port 1 --baud 38400 --capture " + options);
    ASSERT_EQ(made.status, 0) << made.output;
    dropBefore = dir.Read("KVDOOR.1");
    ASSERT_EQ(dropBefore.size(), kDropFileSize);
  }

  // The door on node 1 (reading Users.Dat) with `environment` before it,
  // in the pane; `wrapper` runs it (a stand-in BBS).
  void StartDoor(const std::string& environment, const std::string& wrapper = "") {
    const std::string root = ShellQuote(dir.Root().string());
    ASSERT_TRUE(pane.Start("cd " + root + " && SYSTEM=" + root + " " + environment + " " + wrapper + " " +
                           USERLIST_BINARY + " 1 1"));
  }

  // A telnet (or raw TCP) line listening on a port of the kernel's choice:
  // the sysop's screen says where.
  void StartListening(const std::string& kind, bool telnet, const std::string& options = "") {
    StartDoor("DOOR_COM1=" + kind + ":127.0.0.1:0" + options);
    const int port = ListeningPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(caller.Connect("127.0.0.1", port, telnet)) << pane.Screen();
  }

  // The port the sysop's screen says the door waits on; -1 when it says
  // none within the time.
  int ListeningPort() {
    const std::regex waiting("Waiting for a caller on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch found;
    std::string screen;
    const bool shown = TmuxPane::WaitUntil(
        [&] {
          screen = pane.Screen();
          return std::regex_search(screen, found, waiting);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(shown) << screen;
    return shown ? std::stoi(found[1].str()) : -1;
  }

  // A pty pair of the test's: the caller holds the master, the door opens
  // the slave by its path as it would a serial port.
  std::string MakePtyLine() {
    int master = -1;
    char name[256] = {};
    if (openpty(&master, &ptySlave, name, nullptr, nullptr) != 0) return "";
    // Not inherited by the programs the test starts (tmux's server would
    // keep the caller's end open, and a hang-up would never show).
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(ptySlave, F_SETFD, FD_CLOEXEC);
    caller.Adopt(master, false);
    return name;
  }

  void AtThePrompt() { ASSERT_TRUE(caller.WaitFor(kPrompt)) << caller.Data() << "\n--- sysop:\n" << pane.Screen(); }

  // The search typed as a caller types it, mistakes and cursor keys
  // included: the door must see "Joe".
  void SearchForJoe() {
    ASSERT_TRUE(caller.Send("J\x1b[Aox\be\r"));
  }

  std::string Drop() { return dir.Read("KVDOOR.1"); }

  // What the caller must have received of a run whose capture file holds
  // `captured`: the door sends each backspace as backspace, space,
  // backspace, and the capture file keeps the one byte.
  static std::string AsSent(const std::string& captured) {
    std::string sent;
    for (char c : captured) {
      if (c == '\b') {
        sent += "\b \b";
      } else {
        sent += c;
      }
    }
    return sent;
  }
  std::string CaptureAsSent() { return AsSent(dir.Read("KVCAP1.CAP")); }

  ScratchDir dir;
  TmuxPane pane;
  LineCaller caller;
  int ptySlave = -1;
  std::string dropBefore;
};

TEST_F(RemoteDoorTest, ATelnetCallerSearchesAndGetsTheList) {
  MakeBbs();
  StartListening("telnet", true);
  AtThePrompt();
  SearchForJoe();
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  // The echo is the search as the door took it; the cursor key sent nothing.
  EXPECT_NE(caller.Data().find(std::string(kPrompt) + " J"), std::string::npos) << caller.Data();
  EXPECT_EQ(caller.Data().find("[A"), std::string::npos) << caller.Data();
  EXPECT_NE(caller.Data().find("Joe Caller"), std::string::npos) << caller.Data();
  // Everything the caller got, the telnet layer taken out, is what the
  // capture file holds of the same run.
  EXPECT_EQ(caller.Data(), CaptureAsSent());
  // The door offered what a BBS terminal needs.
  for (const char* offer : {"WILL 1", "WILL 3", "WILL 0", "DO 0"}) {
    EXPECT_NE(std::find(caller.Commands().begin(), caller.Commands().end(), offer), caller.Commands().end())
        << offer;
  }
  EXPECT_EQ(Drop(), dropBefore);  // the lister's own end writes nothing back
  EXPECT_FALSE(dir.Exists("tmplst.1"));
}

TEST_F(RemoteDoorTest, ANameHoldingFfReachesATelnetCallerAsOneFf) {
  MakeBbs("--name \"$(printf 'Jo\\377e Caller')\"");
  StartListening("telnet", true);
  AtThePrompt();
  ASSERT_TRUE(caller.Send("jo\r"));
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(caller.Data().find("Jo\xff" "e Caller"), std::string::npos) << caller.Data();
  EXPECT_NE(caller.Raw().find("Jo\xff\xff" "e Caller"), std::string::npos);
  EXPECT_EQ(caller.Data(), CaptureAsSent());
}

TEST_F(RemoteDoorTest, ARawTcpCallerGetsTheBytesAsTheyAre) {
  MakeBbs("--name \"$(printf 'Jo\\377e Caller')\"");
  StartListening("tcp", false);
  AtThePrompt();
  ASSERT_TRUE(caller.Send("jo\r"));
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(caller.Raw().find("Jo\xff" "e Caller"), std::string::npos) << caller.Raw();
  EXPECT_EQ(caller.Raw(), CaptureAsSent());
}

// A terminal whose Backspace key sends DEL, on a line that says so: the
// door erases and searches for what is left.
TEST_F(RemoteDoorTest, DelFromTheCallerErasesOnADelIsBackspaceLine) {
  MakeBbs();
  StartListening("tcp", false, ",del=bs");
  AtThePrompt();
  ASSERT_TRUE(caller.Send("Jox\x7f" "e\r"));
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(caller.Data().find("Joe Caller"), std::string::npos) << caller.Data();
  EXPECT_EQ(caller.Raw(), CaptureAsSent());
}

// The same with socat as the caller's terminal program, whose Backspace
// key sends DEL.
TEST_F(RemoteDoorTest, SocatsBackspaceKeyErasesOnADelIsBackspaceLine) {
  if (access(kSocat, X_OK) != 0) GTEST_SKIP() << kSocat << " is not installed (scripts/deps installs it)";
  MakeBbs();
  StartDoor("DOOR_COM1=tcp:127.0.0.1:0,del=bs");
  const int port = ListeningPort();
  ASSERT_GT(port, 0);
  TmuxPane terminal;
  ASSERT_TRUE(terminal.Start(std::string(kSocat) + " -,raw,echo=0 TCP:127.0.0.1:" + std::to_string(port)));
  ASSERT_TRUE(terminal.WaitFor(kPrompt, std::chrono::seconds(20))) << terminal.Screen();
  terminal.SendText("Jox");
  terminal.SendKeys({"BSpace"});
  terminal.SendText("e");
  ASSERT_TRUE(pane.WaitFor(std::string(kPrompt) + " Joe")) << pane.Screen();
  terminal.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(std::chrono::seconds(20)), 0) << pane.Screen();
  EXPECT_TRUE(terminal.WaitFor("Joe Caller", std::chrono::seconds(20))) << terminal.Screen();
}

// A line that keeps the pace of its 38400 baud still holds the end of the
// list when the lister ends the program: the caller gets all of it.
TEST_F(RemoteDoorTest, APacedLineDeliversTheWholeListBeforeTheEnd) {
  MakeBbs();
  StartListening("tcp", false, ",paced");
  AtThePrompt();
  ASSERT_TRUE(caller.Send("\r"));
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_EQ(caller.Raw(), CaptureAsSent());
}

TEST_F(RemoteDoorTest, ACallerOnASerialLineSearchesAndGetsTheList) {
  MakeBbs();
  const std::string slave = MakePtyLine();
  ASSERT_FALSE(slave.empty());
  StartDoor("DOOR_COM1=" + slave);
  AtThePrompt();
  SearchForJoe();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  caller.Pump(std::chrono::milliseconds(200));
  EXPECT_NE(caller.Data().find("Joe Caller"), std::string::npos) << caller.Data();
  EXPECT_EQ(caller.Data(), CaptureAsSent());
}

// A terminal program on a pty: line reads at its own pace, and the door
// ends long before it has read the list. It still gets every byte.
TEST_F(RemoteDoorTest, ASlowReaderOnAPtyLineGetsTheWholeList) {
  MakeBbs("--users 400");
  const std::string link = dir.Path("node1");
  StartDoor("DOOR_COM1=pty:" + link);
  ASSERT_TRUE(caller.OpenPath(link)) << pane.Screen();
  AtThePrompt();
  std::string got = caller.Data();
  ASSERT_TRUE(caller.Send("\r"));
  // The door writes the whole list and comes to its end meanwhile.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{caller.Fd(), POLLIN, 0};
    poll(&ready, 1, 1000);
    char piece[128];
    const ssize_t n = read(caller.Fd(), piece, sizeof piece);
    if (n > 0) {
      got.append(piece, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (n == 0 || errno != EAGAIN) {
      break;  // the door's end is closed
    }
  }
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(got.find("Joe Caller"), std::string::npos) << got;
  EXPECT_GT(got.size(), 16384u);  // longer than the pty buffers, so the door had to wait
  EXPECT_EQ(got, CaptureAsSent());
}

// Keys a caller types ahead are all taken as fast as they come, also those
// the door neither echoes nor keeps (past the search's 30 characters): 260
// of them once took a tick each, some 14 seconds before the list.
TEST_F(RemoteDoorTest, TypedAheadKeysReachTheSearchAtOnce) {
  MakeBbs();
  StartListening("tcp", false);
  AtThePrompt();
  // 290 letters, Ctrl-X to erase the 30 taken, then the search itself: a
  // key lost on the way would change what is searched for.
  ASSERT_TRUE(caller.Send(std::string(290, 'x') + "\x18" + "Joe\r"));
  ASSERT_TRUE(caller.WaitForClose(std::chrono::seconds(6))) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(caller.Raw().find(std::string(kPrompt) + " " + std::string(30, 'x')), std::string::npos);
  EXPECT_EQ(caller.Raw().find(std::string(31, 'x')), std::string::npos);
  EXPECT_NE(caller.Raw().find("Joe Caller"), std::string::npos) << caller.Raw();
  EXPECT_EQ(caller.Raw(), CaptureAsSent());
}

// A 64 KB paste at the prompt leaves the door answering: an Enter after it
// ends the search and the list follows (the door once took a key a tick,
// frozen for most of a minute). Keys past the receive buffer may be lost,
// so the Enter is pressed until it is seen.
TEST_F(RemoteDoorTest, APasteOfSixtyFourKilobytesDoesNotFreezeThePrompt) {
  std::signal(SIGPIPE, SIG_IGN);  // the door may hang up between two Enters
  MakeBbs();
  StartListening("tcp", false);
  AtThePrompt();
  ASSERT_TRUE(caller.Send(std::string(64 * 1024, 'x')));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!caller.Closed() && std::chrono::steady_clock::now() < deadline) {
    caller.Send("\r");
    caller.WaitForClose(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(caller.Closed()) << caller.Raw().size() << " bytes arrived";
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(caller.Raw().find(std::string(kPrompt) + " " + std::string(30, 'x') + "\r\n"), std::string::npos);
}

// The pty is shared as a serial port is, with the dialout group: cu, which
// opens lines as the uucp user with the groups of whoever runs it, calls the
// door through the link when root runs it in dialout, as the manual says.
TEST_F(RemoteDoorTest, CuOfTheDialoutGroupCallsThroughAPtyLine) {
  constexpr const char* kCu = "/usr/bin/cu";
  constexpr const char* kSg = "/usr/bin/sg";
  if (access(kCu, X_OK) != 0) GTEST_SKIP() << kCu << " is not installed (scripts/deps installs it)";
  if (access(kSg, X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "running cu in dialout without a password takes sg and root";
  MakeBbs();
  // cu locks a line by its name (LCK..<name> in /var/lock): a name of this
  // run's own, so that another run of the suite beside it is not "in use".
  const std::string link = dir.Path("cu" + std::to_string(getpid()));
  StartDoor("DOOR_COM1=pty:" + link);
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return access(link.c_str(), F_OK) == 0; }, std::chrono::seconds(20)))
      << pane.Screen();
  // The scratch folder is the test's own: let uucp through to the link.
  chmod(dir.Root().c_str(), 0755);
  TmuxPane cu;
  ASSERT_TRUE(cu.Start(std::string(kSg) + " dialout -c " + ShellQuote(std::string(kCu) + " -l " + ShellQuote(link))));
  ASSERT_TRUE(cu.WaitFor(kPrompt, std::chrono::seconds(20))) << cu.Screen();
  cu.SendText("Joe");
  cu.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(std::chrono::seconds(20)), 0) << pane.Screen();
  ASSERT_TRUE(cu.WaitFor("Joe Caller", std::chrono::seconds(20))) << cu.Screen();
}

TEST_F(RemoteDoorTest, ACallerWhoHangsUpAtThePromptEndsTheCall) {
  for (const char* line : {"tty", "telnet"}) {
    SCOPED_TRACE(line);
    MakeBbs();
    if (std::string(line) == "tty") {
      StartDoor("DOOR_COM1=" + MakePtyLine());
    } else {
      StartListening("telnet", true);
    }
    AtThePrompt();
    caller.Close();
    if (ptySlave >= 0) {
      close(ptySlave);
      ptySlave = -1;
    }
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
    const std::string after = Drop();
    ASSERT_EQ(after.size(), kDropFileSize);
    EXPECT_EQ(after[drop_file_layout::carrierLost], 1);
    EXPECT_EQ(dropBefore[drop_file_layout::carrierLost], 0);
    pane.Kill();
  }
}

TEST_F(RemoteDoorTest, TheSysopsAltXHangsUpAListeningLineCleanly) {
  MakeBbs();
  StartListening("telnet", true);
  AtThePrompt();
  pane.SendKeys({"M-s"});  // flag S on: it must reach the drop file
  ASSERT_TRUE(pane.WaitFor("Flags:[ASc")) << pane.Screen();
  pane.SendKeys({"M-x"});
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  const std::string after = Drop();
  ASSERT_EQ(after.size(), kDropFileSize);
  EXPECT_EQ(after[drop_file_layout::flagS], 1);
  EXPECT_EQ(after[drop_file_layout::carrierLost], 0);
  // Nothing of the sysop's keys reached the caller, and the goodbye of a
  // clean close came after everything the door sent.
  EXPECT_EQ(caller.Data(), CaptureAsSent());
}

// A BBS hands the door the caller's socket and takes the caller back after
// it: the door closes its descriptor and never shuts the connection down.
TEST_F(RemoteDoorTest, AHandedOverSocketGoesBackToTheBbs) {
  MakeBbs();
  const std::string portFile = dir.Path("bbs.port");
  StartDoor("DOOR_COM1=fd:3,telnet", std::string(BBS_HANDOVER_BINARY) + " " + ShellQuote(portFile) + " 3");
  ASSERT_TRUE(TmuxPane::WaitUntil([&] { return dir.Exists("bbs.port"); }, std::chrono::seconds(20)))
      << pane.Screen();
  ASSERT_TRUE(caller.Connect("127.0.0.1", std::stoi(dir.Read("bbs.port")), true));
  AtThePrompt();
  pane.SendKeys({"M-x"});
  ASSERT_TRUE(caller.WaitFor("BACK AT THE BBS")) << caller.Data() << "\n--- sysop:\n" << pane.Screen();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
}

// A launcher (socat here, inetd alike) accepts the call and runs the door
// on the bare socket: nobody has negotiated telnet, so the door offers what
// a telnet: line offers, and the caller's client leaves line mode.
TEST_F(RemoteDoorTest, ALauncherHandsOverABareTelnetSocketAndTheDoorNegotiates) {
  if (access(kSocat, X_OK) != 0) GTEST_SKIP() << kSocat << " is not installed (scripts/deps installs it)";
  MakeBbs();
  const std::string pidFile = dir.Path("socat.pid");
  StartDoor("DOOR_COM1=fd:0,telnet,negotiate", "sh -c 'echo $$ >" + ShellQuote(pidFile) + "; exec " + kSocat +
                                                  " TCP-LISTEN:0,bind=127.0.0.1 EXEC:\"$0 1 1\",nofork'");
  int port = -1;
  ASSERT_TRUE(TmuxPane::WaitUntil(
      [&] {
        const std::string pid = dir.Exists("socat.pid") ? dir.Read("socat.pid") : "";
        if (!pid.empty()) port = ListeningTcpPort(std::stoi(pid));
        return port > 0;
      },
      std::chrono::seconds(20)))
      << pane.Screen();
  ASSERT_TRUE(caller.Connect("127.0.0.1", port, true));
  AtThePrompt();
  for (const char* offer : {"WILL 1", "WILL 3", "WILL 0", "DO 0", "DO 3"}) {
    EXPECT_NE(std::find(caller.Commands().begin(), caller.Commands().end(), offer), caller.Commands().end())
        << offer;
  }
  SearchForJoe();
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(caller.Data().find("Joe Caller"), std::string::npos) << caller.Data();
  EXPECT_EQ(caller.Data(), CaptureAsSent());
}

// As a Linux BBS runs a door in its stdio mode: the caller on the door's
// standard input and output (a pty here), the sysop's screen on a terminal
// of its own. Nothing of the sysop's screen reaches the caller.
TEST_F(RemoteDoorTest, ACallerOnStandardStreamsGetsOnlyTheCallersBytes) {
  MakeBbs();
  const std::string slave = MakePtyLine();
  ASSERT_FALSE(slave.empty());
  // The pane's own terminal, named before the streams are redirected.
  const std::string root = ShellQuote(dir.Root().string());
  ASSERT_TRUE(pane.Start("sysop=$(tty) && cd " + root + " && SYSTEM=" + root +
                         " DOOR_COM1=stdio DOOR_SYSOP_TTY=\"$sysop\" " + USERLIST_BINARY + " 1 1 <" + slave +
                         " >" + slave));
  AtThePrompt();
  ASSERT_TRUE(pane.WaitFor(kPrompt)) << pane.Screen();
  SearchForJoe();
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  caller.Pump(std::chrono::milliseconds(200));
  EXPECT_NE(caller.Data().find("Joe Caller"), std::string::npos) << caller.Data();
  EXPECT_EQ(caller.Data(), CaptureAsSent());
}

TEST_F(RemoteDoorTest, APortWithNoLineAnswersNoUart) {
  MakeBbs();
  StartDoor("");
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Failed to open port: 8906"), std::string::npos) << pane.Screen();
  EXPECT_EQ(Drop(), dropBefore);
}

}  // namespace
