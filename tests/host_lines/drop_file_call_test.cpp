// Where the caller of a host's text drop file is, as the real door decides
// it at start: the door's standard streams (a socket of the test's here),
// the sysop's keyboard, or the line an explicit DOOR_COM<n> gives; and a
// drop file that cannot be used. The drop file and its directory are never
// changed, whatever the call's end.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/drop_files/host_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/door_on_socket.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";

std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Root())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

enum class Caller { OnStandardStreams, RefusedAsLocal };

struct Row {
  const char* fixture;  // below the fixtures directory
  std::map<std::string, std::string> environment;
  Caller caller;
};

TEST(DropFileCall, TheCallerIsWhereTheHostsFileSaysAndTheFileIsNeverWritten) {
  const Row rows[] = {
      // Hosts that run native doors on standard I/O: ENiGMA's handle -1,
      // Mystic's 0, WWIV's comm type 0 (its BBS id tells), DOOR.SYS and
      // DORINFO naming a COM port.
      {"enigma/door32.sys", {}, Caller::OnStandardStreams},
      {"mystic/door32.sys", {}, Caller::OnStandardStreams},
      {"wwiv/door32.sys", {}, Caller::OnStandardStreams},
      {"synchronet-stdio/door32.sys", {}, Caller::OnStandardStreams},
      {"talisman/door.sys", {}, Caller::OnStandardStreams},
      {"synchronet/DORINFO3.DEF", {}, Caller::OnStandardStreams},
      // Comm type 2 whose handle is no socket (not open here).
      {"synchronet-socket/DOOR32.SYS", {}, Caller::OnStandardStreams},
      // A local call: no terminal for the sysop here, so it is refused...
      {"mystic-local/door32.sys", {}, Caller::RefusedAsLocal},
      // ...unless an explicit line for the port makes it remote.
      {"mystic-local/door32.sys", {{"DOOR_COM1", "stdio"}}, Caller::OnStandardStreams},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.fixture) + (row.environment.empty() ? "" : " with DOOR_COM1"));
    ScratchDir dir;
    const std::string name = std::filesystem::path(row.fixture).filename();
    const std::string bytes = ReadFixture(row.fixture);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(dir.Write(name, bytes));
    std::map<std::string, std::string> environment = row.environment;
    environment["DOOR_DROPFILE"] = dir.Path(name);
    LineCaller caller;
    Child door = DoorOnSocket(dir, environment, caller);
    if (row.caller == Caller::OnStandardStreams) {
      EXPECT_TRUE(caller.WaitFor(kPrompt)) << caller.Data() << door.ErrorText();
      // The caller hangs up: the door's own end of the call.
      caller.Close();
      EXPECT_EQ(door.Wait(), 0) << door.ErrorText();
      EXPECT_EQ(door.ErrorText(), "");
    } else {
      EXPECT_EQ(door.Wait(), 1);
      EXPECT_EQ(door.ErrorText(),
                "userlist: a local call needs the sysop at a terminal: run it on one, or set DOOR_SYSOP_TTY\n");
      EXPECT_EQ(caller.Data(), "");
    }
    EXPECT_EQ(dir.Read(name), bytes);
    EXPECT_EQ(Names(dir), std::vector<std::string>{name});
  }
}

// DOOR.SYS and DORINFO name a COM port up to COM255; the door has COM1 to
// COM8. The caller is on the standard streams whatever the port: one the
// door has not is served as COM1, not refused as a port that cannot open.
TEST(DropFileCall, APortAboveCom8IsTheCallersLineAsCom1) {
  for (const char* port : {"COM12:", "COM9"}) {
    SCOPED_TRACE(port);
    ScratchDir dir;
    std::string bytes = ReadFixture("synchronet/DOOR.SYS");
    bytes.replace(0, bytes.find('\n'), port);
    ASSERT_TRUE(dir.Write("DOOR.SYS", bytes));
    LineCaller caller;
    Child door = DoorOnSocket(dir, {{"DOOR_DROPFILE", dir.Path("DOOR.SYS")}}, caller);
    EXPECT_TRUE(caller.WaitFor(kPrompt)) << caller.Data() << door.ErrorText();
    caller.Close();
    EXPECT_EQ(door.Wait(), 0) << door.ErrorText();
    EXPECT_EQ(door.ErrorText(), "");
    EXPECT_EQ(dir.Read("DOOR.SYS"), bytes);
  }
}

TEST(DropFileCall, ACallWithNoTimeLeftEndsWithoutWritingTheFile) {
  ScratchDir dir;
  // DOOR32.SYS with 0 minutes left.
  const std::string bytes =
      "2\r\n-1\r\n38400\r\nENiGMA 0.0.14-beta\r\n7\r\nDana Whitfield\r\nNightOwl\r\n50\r\n0\r\n1\r\n2\r\n";
  ASSERT_TRUE(dir.Write("door32.sys", bytes));
  LineCaller caller;
  Child door = DoorOnSocket(dir, {{"DOOR_DROPFILE", dir.Path("door32.sys")}}, caller);
  EXPECT_TRUE(caller.WaitForClose()) << caller.Data();
  EXPECT_EQ(door.Wait(), 0) << door.ErrorText();
  EXPECT_EQ(dir.Read("door32.sys"), bytes);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"door32.sys"});
}

TEST(DropFileCall, ADropFileThatCannotBeUsedEndsTheRunBeforeTheDoorStarts) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("short/door32.sys", "2\r\n7\r\n38400\r\n"));
  ASSERT_TRUE(dir.Write("bad/door32.sys", "2\n7\n38400\nX\n1\nA\nB\n10\nabc\n1\n1\n"));
  ASSERT_TRUE(dir.Write("notes.txt", "0\n"));
  const struct {
    std::vector<std::string> arguments;
    std::string value;  // DOOR_DROPFILE in the environment
    std::string message;
  } rows[] = {
      {{"1"}, dir.Path("notes.txt"),
       "DOOR_DROPFILE=" + dir.Path("notes.txt") +
           ": the format cannot be told from the name (door32.sys, door.sys, dorinfo*.def); name it door32:PATH, "
           "doorsys:PATH or dorinfo:PATH"},
      {{"1"}, dir.Path("none/door32.sys"),
       "DOOR_DROPFILE=" + dir.Path("none/door32.sys") + ": cannot read it: Path not found"},
      {{"1"}, dir.Path("short/door32.sys"),
       "DOOR_DROPFILE=" + dir.Path("short/door32.sys") + ": too few lines: 3, a DOOR32.SYS has at least 11"},
      {{"1"}, dir.Path("bad/door32.sys"),
       "DOOR_DROPFILE=" + dir.Path("bad/door32.sys") + ": line 9: \"abc\" is not a number (minutes left)"},
      // The option wins over the environment.
      {{"--dropfile", dir.Path("bad/door32.sys"), "1"}, dir.Path("short/door32.sys"),
       "DOOR_DROPFILE=" + dir.Path("bad/door32.sys") + ": line 9: \"abc\" is not a number (minutes left)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    Child door = Child::Exec({{"DOOR_DROPFILE", row.value}, {"DOOR_COM1", "tcp:127.0.0.1:0"}}, {}, USERLIST_BINARY,
                             row.arguments);
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.ErrorText(), row.message + "\n");
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"bad", "notes.txt", "short"}));
}

// A host running its door with the caller on a socket puts /dev/null on
// the door's standard streams (Synchronet's socket I/O method). A drop file
// that hands over no socket there would end the call at once with nothing
// said to anybody: the run is refused instead, saying why.
TEST(DropFileCall, NoSocketAndStandardStreamsOnDevNullIsRefusedWithAMessage) {
  ScratchDir dir;
  const std::string doorSys = ReadFixture("synchronet/DOOR.SYS");
  // Comm type 2 naming descriptor 7, which the door was not given.
  const std::string door32 = ReadFixture("synchronet-socket/DOOR32.SYS");
  ASSERT_FALSE(doorSys.empty());
  ASSERT_FALSE(door32.empty());
  ASSERT_TRUE(dir.Write("DOOR.SYS", doorSys));
  ASSERT_TRUE(dir.Write("DOOR32.SYS", door32));
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const struct {
    const char* file;
    ChildStreams streams;
    const char* why;
  } rows[] = {
      {"DOOR.SYS", {}, "the file hands over no socket, and standard input and output are /dev/null"},
      {"DOOR32.SYS", {}, "descriptor 7 is not a connected socket, and standard input and output are /dev/null"},
      {"DOOR.SYS", {ends[1], -1, -1}, "the file hands over no socket, and standard output is /dev/null"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string setting = "DOOR_DROPFILE=" + dir.Path(row.file);
    Child door = Child::Exec({{"DOOR_DROPFILE", dir.Path(row.file)}}, row.streams, USERLIST_BINARY, {"1"});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.ErrorText(), setting + ": no caller: " + row.why + "\n");
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(dir.Read("DOOR.SYS"), doorSys);
  EXPECT_EQ(dir.Read("DOOR32.SYS"), door32);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"DOOR.SYS", "DOOR32.SYS"}));
}

}  // namespace
