// Each host's text drop file, as it writes it, read into the call: the name,
// time, security and terminal the door shows, and the line it picks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/drop_files/text_drop_file.h"
#include "tests/drop_files/expected_call.h"
#include "tests/drop_files/host_fixtures.h"

namespace {

struct HostFile {
  const char* file;
  ExpectedCall call;
};

const HostFile kHostFiles[] = {
    // Synchronet hands over its loopback socket, already free of telnet.
    {"synchronet-socket/DOOR32.SYS", {"NightOwl", "", 50, 57 * 60, true, 3, 38400, CallLine::InheritedSocket, 7}},
    // Synchronet's standard I/O method writes comm type 0 for a remote caller.
    {"synchronet-stdio/door32.sys", {"NightOwl", "", 50, 57 * 60, false, 3, 38400, CallLine::StandardStreams, -1}},
    {"synchronet/DOOR.SYS", {"NightOwl", "Portland, OR", 50, 3420, true, 3, 38400, CallLine::StandardStreams, -1}},
    {"synchronet/DORINFO3.DEF", {"NIGHTOWL", "PORTLAND, OR", 50, 57 * 60, true, 0, 38400, CallLine::StandardStreams,
     -1}},
    // ENiGMA½ passes no descriptor (-1) and fixed time figures.
    {"enigma/door32.sys", {"nightowl", "", 30, 546 * 60, true, 2, 115200, CallLine::StandardStreams, -1}},
    {"enigma/DOOR.SYS", {"Dana Whitfield", "Anywhere", 30, 15360, true, 2, 57600, CallLine::StandardStreams, -1}},
    {"enigma/DORINFO2.DEF", {"nightowl", "", 30, 546 * 60, true, 0, 57600, CallLine::StandardStreams, -1}},
    // Mystic on Linux always writes handle 0: its door is on the node's pty.
    {"mystic/door32.sys", {"NightOwl", "", 20, 58 * 60, true, 1, 38400, CallLine::StandardStreams, -1}},
    {"mystic-local/door32.sys", {"Harbor Master", "", 255, 120 * 60, true, 1, 38400, CallLine::Local, -1}},
    {"mystic/DORINFO1.DEF", {"Night Owl", "Portland", 20, 58 * 60, true, 0, 38400, CallLine::StandardStreams, -1}},
    // WWIV writes comm type 0 for every call on Linux, and line 9 in seconds.
    {"wwiv/door32.sys", {"NIGHTOWL", "", 50, 3360, true, 4, 38400, CallLine::StandardStreams, -1}},
    {"wwiv/door.sys", {"Dana Whitfield", "Portland, OR", 50, 3360, false, 4, 38400, CallLine::StandardStreams, -1}},
    {"wwiv/dorinfo1.def", {"NIGHTOWL", "Portland, OR", 255, 60 * 60, true, 0, 0, CallLine::Local, -1}},
    {"talisman/door.sys", {"Dana Whitfield", "Portland", 20, 1800, true, 2, 38400, CallLine::StandardStreams, -1}},
    {"old31/DOOR.SYS", {"Dana Whitfield", "Portland, OR", 50, 3420, false, 3, 38400, CallLine::StandardStreams, -1}},
};

TEST(HostDropFiles, EachHostsFileGivesItsCallerAndLine) {
  for (const HostFile& e : kHostFiles) {
    SCOPED_TRACE(e.file);
    // The format comes from the name, as the host wrote it.
    const TextDropSource source = ParseDropFileSetting(Fixture(e.file));
    ASSERT_EQ(source.error, "");
    ExpectCall(e.call, ParseTextDropFile(source.format, ReadFixture(e.file)));
  }
}

// The same file with other line ends, blanks after every line, no final
// line end, or DOS's end-of-file byte and junk after it, reads the same.
TEST(HostDropFiles, LineEndsAndBlanksDoNotChangeWhatIsRead) {
  using Variant = std::string (*)(const std::string&);
  const struct {
    const char* name;
    Variant make;
  } variants[] = {
      {"LF", [](const std::string& lf) { return lf; }},
      {"CRLF",
       [](const std::string& lf) {
         std::string out;
         for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return out;
       }},
      {"trailing blanks",
       [](const std::string& lf) {
         std::string out;
         for (char c : lf) out += c == '\n' ? std::string(" \t \n") : std::string(1, c);
         return out;
       }},
      {"no final line end", [](const std::string& lf) { return lf.substr(0, lf.size() - 1); }},
      {"Ctrl-Z at the end", [](const std::string& lf) { return lf + "\x1A" + "garbage\n"; }},
  };
  for (const HostFile& e : kHostFiles) {
    std::string lf;
    for (char c : ReadFixture(e.file)) {
      if (c != '\r') lf += c;
    }
    const TextDropFormat format = ParseDropFileSetting(e.file).format;
    for (const auto& v : variants) {
      SCOPED_TRACE(std::string(e.file) + ", " + v.name);
      ExpectCall(e.call, ParseTextDropFile(format, v.make(lf)));
    }
  }
}

TEST(HostDropFiles, Door32CommTypeAndHandleChooseTheLine) {
  const struct {
    const char* typeAndHandle;
    const char* bbsId;
    CallLine line;
    int descriptor;
  } cases[] = {
      {"2\n7", "Some BBS", CallLine::InheritedSocket, 7},
      {"2\n3", "Some BBS", CallLine::InheritedSocket, 3},
      // Descriptors 0 to 2 are the standard streams themselves.
      {"2\n2", "Some BBS", CallLine::StandardStreams, -1},
      {"2\n0", "Some BBS", CallLine::StandardStreams, -1},
      {"2\n-1", "Some BBS", CallLine::StandardStreams, -1},
      {"1\n4", "Some BBS", CallLine::StandardStreams, -1},
      {"0\n-1", "Some BBS", CallLine::Local, -1},
      {"0\n-1", "wwiv 5.9", CallLine::StandardStreams, -1},
      {"0\n-1", "Synchronet BBS for Linux  Version 3.20d", CallLine::StandardStreams, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typeAndHandle) + " / " + c.bbsId);
    const std::string file = std::string(c.typeAndHandle) + "\n38400\n" + c.bbsId + "\n1\nReal\nAlias\n10\n30\n1\n1\n";
    const TextDropResult result = ParseDoor32Sys(file);
    ASSERT_EQ(result.error, "");
    const CallChoice choice = ChooseCallLine(result.call);
    EXPECT_EQ(choice.line, c.line);
    EXPECT_EQ(choice.descriptor, c.descriptor);
  }
}

// Line 9 is minutes, but WWIV (comm type 0 on Linux) writes seconds there.
// Line 4 alone does not tell WWIV: ENiGMA½ writes its board's name there.
TEST(HostDropFiles, Door32TimeLeftIsInMinutesButFromWwivInSeconds) {
  const struct {
    const char* typeAndHandle;
    const char* bbsId;
    const char* timeLeft;
    std::int32_t seconds;
  } cases[] = {
      {"0\n-1", "WWIV 5.9.0.3654", "3360", 3360},
      {"2\n-1", "WWIV Heritage BBS", "546", 546 * 60},
      {"2\n-1", "Rusty Anchor BBS", "546", 546 * 60},
      {"0\n0", "Mystic 1.10 A38", "120", 120 * 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bbsId);
    const TextDropResult result = ParseDoor32Sys(std::string(c.typeAndHandle) + "\n38400\n" + c.bbsId +
                                                 "\n1\nReal\nAlias\n10\n" + c.timeLeft + "\n1\n1\n");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.call.secondsLeft, c.seconds);
  }
}

TEST(HostDropFiles, ComPortOfDoorSysAndDorinfo) {
  const struct {
    const char* port;
    TextDropComm comm;
    int number;
    CallLine line;
  } cases[] = {
      {"COM0:", TextDropComm::Local, 0, CallLine::Local},
      {"COM0", TextDropComm::Local, 0, CallLine::Local},
      {"com0:", TextDropComm::Local, 0, CallLine::Local},
      {"COM1:", TextDropComm::Serial, 1, CallLine::StandardStreams},
      {"COM2", TextDropComm::Serial, 2, CallLine::StandardStreams},
      {"COM12:", TextDropComm::Serial, 12, CallLine::StandardStreams},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    std::vector<std::string> doorSys(20, "0");
    doorSys[0] = c.port;
    doorSys[19] = "GR";
    std::string bytes;
    for (const std::string& l : doorSys) bytes += l + "\n";
    const TextDropResult fromDoorSys = ParseDoorSys(bytes);
    const TextDropResult fromDorinfo =
        ParseDorinfoDef("BBS\nA\nB\n" + std::string(c.port) + "\n2400 BAUD,N,8,1\n0\nAnn\nLee\n\n0\n10\n5\n");
    for (const TextDropResult* r : {&fromDoorSys, &fromDorinfo}) {
      ASSERT_EQ(r->error, "");
      EXPECT_EQ(r->call.comm, c.comm);
      EXPECT_EQ(r->call.commHandle, c.number);
      EXPECT_EQ(ChooseCallLine(r->call).line, c.line);
    }
  }
}

TEST(HostDropFiles, DoorSysTakesMinutesWhereSecondsAreLeftOut) {
  std::vector<std::string> lines(31, "0");
  lines[0] = "COM1:";
  lines[17] = "";
  lines[18] = "45";
  lines[19] = "gr";
  lines[20] = "";
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  const TextDropResult result = ParseDoorSys(bytes);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.call.secondsLeft, 45 * 60);
  EXPECT_TRUE(result.call.ansi);
  EXPECT_EQ(result.call.pageLength, 24);  // none given
}

}  // namespace
