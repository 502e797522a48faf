// The real door with DOOR_USERS: a value it cannot list from ends the run
// before the door starts (status 1, the message on standard error, nothing
// of the BBS touched); a good one gives a telnet caller the host's users.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/drop_files/host_fixtures.h"
#include "tests/support/door_on_socket.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";

class DoorUsersRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Ok()); }

  void MakeBbs(const std::string& options) {
    const ShellResult made = Bbsgen(dir.Root().string(), "--users 40 --name 'Joe Caller' " + options);
    ASSERT_EQ(made.status, 0) << made.output;
  }

  ScratchDir dir;
};

TEST_F(DoorUsersRunTest, AValueItCannotListFromEndsTheRunBeforeTheDoorStarts) {
  MakeBbs("--local");
  ASSERT_TRUE(dir.Write("notes.txt", "These are the sysop's notes, not a user base.\n"));
  ASSERT_TRUE(dir.Write("empty.sqlite3", ""));  // SQLite's empty database: no tables
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const std::string d = dir.Root().string();
  struct Case {
    std::string value;
    std::string message;  // after "DOOR_USERS=<value>: "
  } const cases[] = {
      {"nonsense", "not KIND:PATH (KIND is cnf, dat, sbbs or enigma)"},
      {"mystic:" + d + "/users.dat", "unknown kind \"mystic\" (cnf, dat, sbbs or enigma)"},
      {"sbbs:", "no path after the kind"},
      {"sbbs:" + d + "/data/user/user.tab", "cannot open it: Path not found"},
      {"cnf:" + d + "/Users.Cfn", "cannot open it: File not found"},
      {"dat:" + d, "cannot open it: File access denied"},  // a directory
      {"dat:/dev/null", "not a file"},
      {"sbbs:" + d + "/notes.txt", "not a Synchronet user.tab or user.dat"},
      {"enigma:" + d + "/notes.txt", "not an ENiGMA user database (file is not a database)"},
      {"enigma:" + d + "/empty.sqlite3", "not an ENiGMA user database (no such table: user)"},
      {"enigma:" + d + "/fifo", "cannot open it: File access denied"},  // refused, not waited on
  };
  const std::string configBefore = dir.Read("CONFIG.1");
  const std::string dropBefore = dir.Read("KVDOOR.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ShellResult run = Shell("cd " + ShellQuote(d) + " && SYSTEM=" + ShellQuote(d) +
                                  " DOOR_USERS=" + ShellQuote(c.value) + " " + USERLIST_BINARY + " 1 </dev/null");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "DOOR_USERS=" + c.value + ": " + c.message + "\n");
    EXPECT_FALSE(dir.Exists("tmplst.1"));
    EXPECT_EQ(dir.Read("CONFIG.1"), configBefore);
    EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore);
  }
}

// The door loads libsqlite3 only for an ENiGMA user base; where it cannot
// be loaded (here the loader finds a damaged copy first) the run ends the
// same way, saying so, and the other kinds do not need it at all.
TEST_F(DoorUsersRunTest, AnEnigmaUserBaseWithoutALoadableSqliteEndsTheRunBeforeTheDoorStarts) {
  MakeBbs("--local --users enigma --users sbbs");
  ASSERT_TRUE(dir.Write("lib/libsqlite3.so.0", ""));
  const std::string d = dir.Root().string();
  const std::string configBefore = dir.Read("CONFIG.1");
  const std::string dropBefore = dir.Read("KVDOOR.1");
  const auto run = [&](const std::string& value) {
    return Shell("cd " + ShellQuote(d) + " && SYSTEM=" + ShellQuote(d) + " LD_LIBRARY_PATH=" +
                 ShellQuote(d + "/lib") + " DOOR_USERS=" + ShellQuote(value) + " " + USERLIST_BINARY + " 1 </dev/null");
  };
  const std::string enigma = "enigma:" + d + "/db/user.sqlite3";
  const ShellResult refused = run(enigma);
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_EQ(refused.output, "DOOR_USERS=" + enigma + ": cannot load SQLite (" + d + "/lib/libsqlite3.so.0: file too short)\n");
  EXPECT_FALSE(dir.Exists("tmplst.1"));
  EXPECT_EQ(dir.Read("CONFIG.1"), configBefore);
  EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore);
  // Another kind passes the user base check without SQLite.
  const ShellResult sbbs = run("sbbs:" + d + "/data/user/user.tab");
  EXPECT_EQ(sbbs.output.find("DOOR_USERS"), std::string::npos) << sbbs.output;
}

// A telnet caller of the door on node 1, the search answered with Enter:
// what the caller got, once the door has ended with status 0.
class TelnetCall {
 public:
  std::string Run(const ScratchDir& dir, const std::string& environment) {
    const std::string root = ShellQuote(dir.Root().string());
    if (!pane.Start("cd " + root + " && SYSTEM=" + root + " DOOR_COM1=telnet:127.0.0.1:0 " + environment + " " +
                    USERLIST_BINARY + " 1")) {
      return "<no pane>";
    }
    const std::regex waiting("Waiting for a caller on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch found;
    std::string screen;
    if (!TmuxPane::WaitUntil(
            [&] {
              screen = pane.Screen();
              return std::regex_search(screen, found, waiting);
            },
            std::chrono::seconds(20))) {
      return "<not listening>\n" + screen;
    }
    if (!caller.Connect("127.0.0.1", std::stoi(found[1].str()), true)) return "<no connection>";
    if (!caller.WaitFor(kPrompt)) return "<no prompt>\n" + caller.Data();
    caller.Send("\r");
    if (!caller.WaitForClose()) return "<not ended>\n" + caller.Data();
    if (const int status = pane.WaitForExit(); status != 0) return "<status " + std::to_string(status) + ">";
    return caller.Data();
  }

  TmuxPane pane;
  LineCaller caller;
};

TEST_F(DoorUsersRunTest, ATelnetCallerGetsTheListOfTheHostsUsers) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  MakeBbs("--remote --port 1 --users sbbs --users enigma");
  const std::string tab = dir.Read("data/user/user.tab");
  const std::string db = dir.Read("db/user.sqlite3");

  // The same users as the BBS's own Users.Cnf: the same bytes to the caller.
  const std::string fromUsersCnf = TelnetCall().Run(dir, "");
  ASSERT_NE(fromUsersCnf.find("Joe Caller"), std::string::npos) << fromUsersCnf;
  EXPECT_EQ(TelnetCall().Run(dir, "DOOR_USERS=sbbs:" + dir.Path("data/user/user.tab")), fromUsersCnf);

  const std::string fromEnigma = TelnetCall().Run(dir, "DOOR_USERS=enigma:" + dir.Path("db/user.sqlite3"));
  // The same lines up to the last, which also has the one more user.
  const std::size_t lastLine = fromUsersCnf.rfind("\r\n", fromUsersCnf.rfind("],"));
  ASSERT_NE(lastLine, std::string::npos);
  EXPECT_EQ(fromEnigma.substr(0, lastLine), fromUsersCnf.substr(0, lastLine));
  EXPECT_NE(fromEnigma.find("?ukasz ?\xA2?kiewski"), std::string::npos) << fromEnigma;

  EXPECT_EQ(dir.Read("data/user/user.tab"), tab);
  EXPECT_EQ(dir.Read("db/user.sqlite3"), db);
  EXPECT_FALSE(dir.Exists("db/user.sqlite3-wal"));
  EXPECT_FALSE(dir.Exists("tmplst.1"));
}

// The door started as a host runs it on standard I/O: its standard streams
// a socket whose other end is the caller, who answers the search with
// `search`. What the caller got, once the door has ended with status 0.
std::string CallOnStandardStreams(const ScratchDir& dir, const std::vector<std::string>& arguments,
                                  const std::string& search) {
  LineCaller caller;
  Child door = DoorOnSocket(dir, {}, caller, arguments);
  std::string result;
  if (!caller.WaitFor(kPrompt)) {
    result = "<no prompt>\n" + caller.Data();
  } else {
    caller.Send(search + "\r");
    if (!caller.WaitForClose()) result = "<not ended>\n" + caller.Data();
  }
  caller.Close();
  const int status = door.Wait();
  if (!result.empty()) return result + door.ErrorText();
  if (status != 0) return "<status " + std::to_string(status) + ">\n" + door.ErrorText();
  return caller.Data();
}

// DOOR.SYS names the caller on line 10 and has an alias line (36). Hosts
// fill them differently: Synchronet its login alias and the chat handle,
// ENiGMA its real name and the user name. Either way the caller's own
// entry in the host's list is in its own colour, and nobody else's is.
TEST_F(DoorUsersRunTest, TheCallersOwnEntryIsFoundByEitherNameOfADoorSys) {
  const ShellResult made =
      Bbsgen(dir.Root().string(), "--users 40 --name NightOwl --user-files none --users sbbs --users enigma");
  ASSERT_EQ(made.status, 0) << made.output;
  const struct {
    const char* fixture;
    const char* users;
    const char* listed;  // the caller's entry as the host lists it
  } rows[] = {
      {"synchronet/DOOR.SYS", "sbbs:data/user/user.tab", "NightOwl"},
      {"enigma/DOOR.SYS", "enigma:db/user.sqlite3", "NightOwl"},
  };
  constexpr const char* kOwnColour = "\x1b[1;34m";
  constexpr const char* kOthersColour = "\x1b[36m";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fixture);
    const std::string drop = ReadFixture(row.fixture);
    ASSERT_FALSE(drop.empty());
    ASSERT_TRUE(dir.Write("DOOR.SYS", drop));
    const std::string got =
        CallOnStandardStreams(dir, {"--dropfile", dir.Path("DOOR.SYS"), "--users", row.users, "1"}, "night");
    EXPECT_NE(got.find(kOwnColour + std::string(row.listed) + "\x1b"), std::string::npos) << got;
    EXPECT_EQ(got.find(kOthersColour + std::string(row.listed) + "\x1b"), std::string::npos) << got;
    EXPECT_EQ(dir.Read("DOOR.SYS"), drop);
  }
}

}  // namespace
