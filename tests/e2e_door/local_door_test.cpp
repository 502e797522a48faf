// The whole door in local mode on a real terminal: the sysop types at the
// keyboard, and the screen, the capture file, the drop file and the exit
// status show what the run did.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "door/node_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

class LocalDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
  }

  // A sample BBS of 40 users in the scratch directory; node 1, local call.
  void MakeBbs(const std::string& options) {
    const ShellResult made = Bbsgen(dir.Root().string(), "--users 40 --local " + options);
    ASSERT_EQ(made.status, 0) << made.output;
    dropBefore = dir.Read("KVDOOR.1");
    ASSERT_EQ(dropBefore.size(), kDropFileSize);
  }

  // The door on node 1 reading Users.Dat, waiting at its prompt; `environment`
  // goes before the command ("NAME=value ...").
  void StartDoor(const std::string& environment = "") {
    const std::string root = ShellQuote(dir.Root().string());
    ASSERT_TRUE(pane.Start("cd " + root + " && SYSTEM=" + root + " " + environment + " " + USERLIST_BINARY + " 1 1"));
    ASSERT_TRUE(pane.WaitFor("* Enter user-string to search for (Enter)=ALL:")) << pane.Screen();
  }

  // The list's entries "Name [up/down]," from a text holding the list.
  static std::vector<std::string> Entries(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t close = text.find("],"); close != std::string::npos; close = text.find("],", close + 2)) {
      std::size_t open = text.rfind(" [", close);
      std::size_t start = text.find_last_of("\n\r", open);
      start = start == std::string::npos ? 0 : start + 1;
      // Entries are separated by a blank: the name starts after "], ".
      std::size_t previous = text.rfind("], ", open);
      if (previous != std::string::npos && previous + 3 > start) start = previous + 3;
      std::string entry = text.substr(start, close + 2 - start);
      entry.erase(0, entry.find_first_not_of(' '));
      found.push_back(entry);
    }
    return found;
  }

  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // Colour sequences out, as a plain-text view of what the caller got.
  static std::string WithoutAnsi(const std::string& bytes) {
    std::string plain;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
        continue;
      }
      plain += bytes[i];
    }
    return plain;
  }

  ScratchDir dir;
  TmuxPane pane;
  std::string dropBefore;
};

TEST_F(LocalDoorTest, ASearchTypedAtTheKeyboardListsTheMatchingUsers) {
  MakeBbs("--capture");
  StartDoor();
  pane.SendText("an");
  pane.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();

  // The list begins by clearing the screen: what is left is the list.
  const std::string screen = pane.Screen();
  const std::vector<std::string> shown = Entries(screen);
  ASSERT_FALSE(shown.empty()) << screen;
  for (const std::string& entry : shown) EXPECT_NE(Lower(entry).find("an"), std::string::npos) << entry;

  // The capture file holds the whole conversation, the list as sent.
  const std::string captured = WithoutAnsi(dir.Read("KVCAP1.CAP"));
  EXPECT_NE(captured.find("* Enter user-string to search for (Enter)=ALL: an\r\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find("* Hang on for a sec .. Honey, I'm ready!\r\n"), std::string::npos) << captured;
  EXPECT_EQ(Entries(captured), shown);
  // The list file is gone and the drop file untouched on the lister's end.
  EXPECT_FALSE(dir.Exists("tmplst.1"));
  EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore);
}

TEST_F(LocalDoorTest, AnEmptySearchListsEveryone) {
  MakeBbs("");
  StartDoor();
  pane.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  // 40 entries do not fit the screen; the last ones are on it.
  const std::vector<std::string> shown = Entries(pane.Screen());
  EXPECT_GE(shown.size(), 20u) << pane.Screen();
  EXPECT_FALSE(dir.Exists("KVCAP1.CAP"));
}

TEST_F(LocalDoorTest, AltXEndsTheCallWithTheDropFileWrittenBack) {
  MakeBbs("");
  StartDoor();
  pane.SendKeys({"M-s"});  // flag S on: it must reach the drop file
  ASSERT_TRUE(pane.WaitFor("Flags:[ASc")) << pane.Screen();
  pane.SendKeys({"M-x"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  const std::string after = dir.Read("KVDOOR.1");
  ASSERT_EQ(after.size(), kDropFileSize);
  EXPECT_EQ(after[drop_file_layout::flagS], 1);
  EXPECT_EQ(dropBefore[drop_file_layout::flagS], 0);
  EXPECT_FALSE(dir.Exists("tmplst.1"));
  EXPECT_EQ(pane.Screen().find("Honey"), std::string::npos);
}

// A line set for a caller answers nobody on a local call; the sysop reads
// why after the door's last screen, not across it.
TEST_F(LocalDoorTest, ALineSetForALocalCallIsNamedAfterTheLastScreen) {
  MakeBbs("");
  StartDoor("DOOR_COM1=tcp:127.0.0.1:0");
  EXPECT_EQ(pane.Screen().find("Waiting for a caller"), std::string::npos) << pane.Screen();
  pane.SendKeys({"M-x"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  const std::string screen = pane.Screen();
  const std::size_t note = screen.find("local call: DOOR_COM1 not used");
  ASSERT_NE(note, std::string::npos) << screen;
  EXPECT_LT(screen.find("Enter user-string"), note) << screen;
}

TEST_F(LocalDoorTest, F1OpensAChatAndF1ClosesIt) {
  MakeBbs("--capture");
  StartDoor();
  pane.SendKeys({"F1"});
  ASSERT_TRUE(pane.WaitFor("This is Sysop, How can I help you?")) << pane.Screen();
  // A few keys at a time, as a sysop types: the keyboard buffer holds 15.
  std::string typed;
  for (const char* part : {"hello ", "from the ", "sysop"}) {
    pane.SendText(part);
    typed += part;
    ASSERT_TRUE(pane.WaitFor("help you?\n" + typed.substr(0, typed.find_last_not_of(' ') + 1))) << pane.Screen();
  }
  pane.SendKeys({"F1"});
  // The prompt that was waiting took the chat as its end: an empty search,
  // whose list then clears the screen.
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_GE(Entries(pane.Screen()).size(), 20u) << pane.Screen();
  const std::string captured = WithoutAnsi(dir.Read("KVCAP1.CAP"));
  EXPECT_NE(captured.find("(Enter)=ALL: \r\n\nThis is Sysop, How can I help you?\r\nhello from the sysop\r\n\n"
                          "Ending Chat.\r\n* Hang on for a sec .. "),
            std::string::npos)
      << captured;
  EXPECT_EQ(dir.Read("KVDOOR.1"), dropBefore);  // the lister's end writes nothing back
}

TEST_F(LocalDoorTest, TheTwoMinuteWarningShowsWhenTimeRunsShort) {
  MakeBbs("--seconds 121");
  StartDoor();
  ASSERT_TRUE(pane.WaitFor("Warning only 2 minutes left!!!", std::chrono::seconds(5))) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
}

// The host's wall clock set back an hour during the call (the autumn
// daylight-saving change, an NTP step): the call goes on, and the drop file
// gets back the time left by the real time used.
TEST_F(LocalDoorTest, AWallClockSetBackAnHourCostsTheCallerNothing) {
  MakeBbs("--seconds 3600");
  const auto started = std::chrono::steady_clock::now();
  // An AddressSanitizer build wants its runtime first; the shim only wraps
  // the clock calls, so that order does not matter here.
  StartDoor("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + ShellQuote(WALL_CLOCK_SHIFT_LIBRARY) +
            " WALL_CLOCK_SHIFT_SECONDS=-3600 WALL_CLOCK_SHIFT_AFTER_MS=500");
  // Well past the step: the door still waits at its prompt.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(pane.ExitStatus(), -1) << pane.Screen();
  pane.SendKeys({"M-x"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  const auto used = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  const std::string after = dir.Read("KVDOOR.1");
  ASSERT_EQ(after.size(), kDropFileSize);
  DropFile drop;
  std::copy(after.begin(), after.end(), drop.bytes.begin());
  EXPECT_LE(drop.SecondsLeft(), 3600);
  EXPECT_GE(drop.SecondsLeft(), 3600 - used.count() - 1);
}

}  // namespace
