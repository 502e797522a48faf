// A text drop file's call, put into the images the door kit reads: the
// status bar's name, second line and time, the terminal, and the port.

#include <gtest/gtest.h>

#include <string>

#include "door/drop_files/text_drop_file.h"

namespace {

struct Images {
  DropFile drop;
  NodeConfig config;
};

// The checks on the error use EXPECT because ASSERT cannot be used in a function that returns a
// value. The line is chosen from the same call that fills the images, as the two must agree.
Images Fill(const TextDropResult& parsed, const char* directory = "/srv/door") {
  EXPECT_EQ(parsed.error, "");
  Images images;
  images.drop.bytes.fill(0xEE);  // nothing of what was there may remain
  // A field that FillNodeImages leaves out would read back as these bytes, so the tests for empty
  // strings and false flags below prove that it was really written.
  images.config.bytes.fill(0xEE);
  FillNodeImages(parsed.call, ChooseCallLine(parsed.call).line, directory, images.drop, images.config);
  return images;
}

TEST(NodeImages, RemoteDoor32CallerAsTheDoorKitSeesIt) {
  const Images i = Fill(ParseDoor32Sys(
      "2\n7\n38400\nSynchronet BBS for Linux  Version 3.20d\n42\nDana Whitfield\nNightOwl\n50\n57\n1\n3\n"));
  EXPECT_EQ(i.drop.UserName(), "NightOwl");
  EXPECT_EQ(i.drop.UserInfo(), "");
  EXPECT_EQ(i.drop.SecurityLevel(), 50);
  EXPECT_EQ(i.drop.SecondsLeft(), 57 * 60);
  EXPECT_EQ(i.drop.Graphics(), "ANS");
  EXPECT_FALSE(i.drop.LocalMode());
  EXPECT_EQ(i.drop.BaudRate(), 38400);
  EXPECT_EQ(i.drop.PageLength(), 24);
  EXPECT_TRUE(i.drop.StatusBarOn());
  EXPECT_FALSE(i.drop.CaptureOn());
  EXPECT_FALSE(i.drop.PageRequest());
  EXPECT_EQ(i.drop.UsersCnfDir(), "/srv/door");
  EXPECT_EQ(i.config.DataDir(), "/srv/door");
  EXPECT_EQ(i.config.CaptureDir(), "/srv/door");
  // The 7 in the file is a socket handle, not a port number, so it must not turn up here; the
  // image gets port 1.
  EXPECT_EQ(i.config.ComPort(), 1);
  EXPECT_EQ(i.config.ComIrq(), 0);
  EXPECT_EQ(i.config.ComBase(), "");
  EXPECT_EQ(i.config.ComVector(), "");
  EXPECT_EQ(i.config.BarForeground(), 15);
  EXPECT_EQ(i.config.BarBackground(), 1);
  EXPECT_EQ(i.config.BarAlertForeground(), 12);
  EXPECT_FALSE(i.config.LocalColourOff());
  for (std::size_t k = 0; k < kSysopMacroCount; ++k) EXPECT_EQ(i.config.SysopMacro(k), "") << k;
}

// The name has room for 30 characters, and the long alias is cut after "Ch", its thirtieth. With
// neither name given the result is empty, not an error.
TEST(NodeImages, AliasElseRealNameCutToTheRoomOfTheName) {
  const struct {
    const char* realName;
    const char* alias;
    const char* shown;
  } cases[] = {
      {"Dana Whitfield", "NightOwl", "NightOwl"},
      {"Dana Whitfield", "", "Dana Whitfield"},
      {"", "", ""},
      {"x", "An Alias Longer Than Thirty Characters", "An Alias Longer Than Thirty Ch"},
      {"", "\x8E\x99 Caf\x82", "\x8E\x99 Caf\x82"},  // CP437 bytes as stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string file = std::string("0\n0\n0\nBBS\n1\n") + c.realName + "\n" + c.alias + "\n10\n30\n0\n1\n";
    const Images i = Fill(ParseDoor32Sys(file));
    EXPECT_EQ(i.drop.UserName(), c.shown);
    EXPECT_TRUE(i.drop.LocalMode());
    EXPECT_EQ(i.drop.Graphics(), "ASC");
  }
}

TEST(NodeImages, DoorSysPortLocationAndPageLength) {
  std::string bytes;
  for (int n = 1; n <= 31; ++n) {
    const char* line = n == 1 ? "COM2:" : n == 10 ? "Ann Lee" : n == 11 ? "Oslo, NO" : n == 20 ? "NG" : n == 21 ? "40" : "7";
    bytes += std::string(line) + "\r\n";
  }
  const Images i = Fill(ParseDoorSys(bytes), "/home/bbs");
  EXPECT_EQ(i.drop.UserName(), "Ann Lee");
  EXPECT_EQ(i.drop.UserInfo(), "Oslo, NO");
  EXPECT_EQ(i.drop.PageLength(), 40);
  EXPECT_EQ(i.drop.SecondsLeft(), 7);
  EXPECT_EQ(i.drop.Graphics(), "ASC");
  EXPECT_EQ(i.config.ComPort(), 2);
  EXPECT_EQ(i.config.DataDir(), "/home/bbs");
}

// An empty line, a zero and a zero between blanks all fall back to 24 rows, so the door never gets
// a page of no lines.
TEST(NodeImages, DoorSysPageLengthOfNoneOrZeroIsTheUsual24) {
  for (const char* rows : {"", "0", " 0 "}) {
    SCOPED_TRACE(std::string("[") + rows + "]");
    std::string bytes = "COM1:\n";
    for (int n = 2; n <= 31; ++n) bytes += std::string(n == 21 ? rows : n == 20 ? "GR" : "5") + "\n";
    EXPECT_EQ(Fill(ParseDoorSys(bytes)).drop.PageLength(), 24);
  }
}

TEST(NodeImages, LocalDorinfoCall) {
  const Images i = Fill(ParseDorinfoDef("BBS\nSys\nOp\nCOM0\n0 BAUD,N,8,1\n0\nAnn\nLee\nOslo\n1\n99\n-3\n"));
  EXPECT_EQ(i.drop.UserName(), "Ann Lee");
  EXPECT_EQ(i.drop.UserInfo(), "Oslo");
  EXPECT_TRUE(i.drop.LocalMode());
  EXPECT_EQ(i.drop.BaudRate(), 0);
  EXPECT_EQ(i.drop.SecondsLeft(), -180);  // time already up: the door ends it at once
  EXPECT_EQ(i.drop.SecurityLevel(), 99);
  // COM0 marks the call as local, yet the image holds port 1 and not 0; LocalMode is what tells
  // the door that the call is local.
  EXPECT_EQ(i.config.ComPort(), 1);
}

}  // namespace
