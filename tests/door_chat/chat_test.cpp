// The sysop's chat: what the caller gets, what both screens show, and how it
// opens and closes.
//
// Keys of both sides are fed one at a time by a script that hands out the
// next key whenever the door reads the clock with nothing waiting on either
// side, so no key of one side ever meets one of the other in the same poll.

#include <deque>
#include <string>

#include "door/node_files.h"
#include "door/poll_key.h"
#include "door/sysop_chat.h"
#include "door/time_keeping.h"
#include "platform/pc/keyboard_buffer.h"
#include "tests/door_input/door_fixture.h"

namespace {

const std::string kOpening = "\r\n\nThis is Sysop, How can I help you?\r\n";
const std::string kClosing = "\r\n\nEnding Chat.\r\n";
const std::string kGreen = "\x1b[32m";    // the sysop's colour
const std::string kMagenta = "\x1b[35m";  // the caller's
const std::string kFirstGreen = "\x1b[0m" + kGreen;  // with the black background, the first time

enum class From : std::uint8_t { Caller, Sysop, SysopExtended, HangUp, Pause };

struct Key {
  From from;
  std::uint8_t code;
  std::int64_t untilMicros = 0;  // Pause: nothing more until the clock reads this
};

struct Script {
  std::deque<Key> keys;
  ManualMachine* pc = nullptr;
  FakePort* port = nullptr;
  bool armed = false;
  bool endedByScript = false;
  int idleReadings = 0;
  std::int64_t micros = 10LL * 3600 * 1000000;
  std::int64_t microsPerReading = 0;
};
Script script;
constexpr int kPatienceReadings = 100;

void Feed() {
  if (!script.armed) return;
  if (script.port->PendingReceive() != 0 || !script.pc->machine().Keyboard().Empty()) return;
  if (script.keys.empty()) {
    // A chat still going long after the last key should have ended it:
    // end the run instead of polling for ever; the test sees the Halt.
    if (!door.chatActive || ++script.idleReadings < kPatienceReadings) return;
    script.endedByScript = true;
    script.armed = false;
    script.pc->TypeExtended(scan::AltX);
    return;
  }
  const Key key = script.keys.front();
  if (key.from == From::Pause && script.micros < key.untilMicros) return;
  script.keys.pop_front();
  switch (key.from) {
    case From::Caller:
      script.port->QueueReceive(std::string(1, static_cast<char>(key.code)));
      break;
    case From::Sysop:
      script.pc->TypeChar(key.code);
      break;
    case From::SysopExtended:
      script.pc->TypeExtended(key.code);
      break;
    case From::HangUp:
      script.port->SetCarrier(false);
      break;
    case From::Pause:
      break;
  }
}

class ChatTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Fresh();
  }

  // A new machine on the script's clock, and an empty script.
  void Fresh() {
    script = Script{};
    MachineConfig config;
    config.clock = [] {
      Feed();
      script.micros += script.microsPerReading;
      return script.micros;
    };
    NewMachine(config);
    script.pc = pc;
    script.port = &port;
  }

  void Caller(const std::string& text) {
    for (char c : text) script.keys.push_back({From::Caller, static_cast<std::uint8_t>(c)});
  }
  void Sysop(const std::string& text) {
    for (char c : text) script.keys.push_back({From::Sysop, static_cast<std::uint8_t>(c)});
  }
  void SysopKey(std::uint8_t scan) { script.keys.push_back({From::SysopExtended, scan}); }

  // The sysop presses F1 at a prompt's poll; the script plays during the
  // chat. The poll's result, or -1 when the run ended.
  int ChatAtPoll() {
    pc->TypeExtended(scan::F1);
    script.armed = true;
    int result = -1;
    const int status = ExitStatusOf([&] { result = PollKey(); });
    EXPECT_FALSE(script.endedByScript) << "the chat did not end";
    if (status != kNoHalt) return -1;
    EXPECT_EQ(door.chatActive, 0);
    EXPECT_EQ(door.sysopInterrupted, 1);
    return result;
  }

  // A fresh machine and a chat on an ASCII line: the caller types `typed`,
  // then the sysop's F1 closes it. What the caller's line was sent.
  std::string AsciiChat(const std::string& typed) {
    Fresh();
    door.terminalMode = "ASC";
    Caller(typed);
    SysopKey(scan::F1);
    EXPECT_EQ(ChatAtPoll(), 0);
    return port.Sent();
  }
};

TEST_F(ChatTest, F1OrEscapeClosesItWithThePlainLine) {
  for (std::uint8_t closing : {std::uint8_t{0}, std::uint8_t{27}}) {
    SCOPED_TRACE(int{closing});
    Fresh();
    door.dropFile.SetPageRequest(true);
    Sysop("hi");
    if (closing == 0) {
      SysopKey(scan::F1);
    } else {
      Sysop("\x1b");
    }
    EXPECT_EQ(ChatAtPoll(), 0);
    EXPECT_EQ(port.Sent(), kOpening + kFirstGreen + "hi" + kClosing);
    EXPECT_EQ(door.dropFile.bytes[drop_file_layout::chatted], 1);
    EXPECT_EQ(door.dropFile.bytes[drop_file_layout::pageRequest], 0);
    EXPECT_NE(pc->ScreenText().find("This is Sysop, How can I help you?\nhi\nEnding Chat."), std::string::npos)
        << pc->ScreenText();
  }
}

TEST_F(ChatTest, ThePromptThatWasWaitingReturns) {
  // InputLine-style: a macro or chat ends the prompt at the poll that saw it.
  SysopKey(scan::F1);
  EXPECT_EQ(ChatAtPoll(), 0);
  EXPECT_EQ(port.Sent(), kOpening + kFirstGreen + kClosing);
}

TEST_F(ChatTest, ExitOnALineOfItsOwnEndsItFromEitherSide) {
  struct Case {
    From from;
    std::string typed;
    std::string sent;  // after the opening and the first colour
  } const cases[] = {
      {From::Caller, "exit\r", kMagenta + "exit\r\n\r\n\n\x1b[37mEnding Chat.\r\n"},
      {From::Caller, "ExIt\r", kMagenta + "ExIt\r\n\r\n\n\x1b[37mEnding Chat.\r\n"},
      {From::Sysop, "EXIT\r", "EXIT\r\n\r\n\n\x1b[37mEnding Chat.\r\n"},
      {From::Sysop, "exx\bit\r", "exx" + kErasure + "it\r\n\r\n\n\x1b[37mEnding Chat.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Fresh();
    c.from == From::Caller ? Caller(c.typed) : Sysop(c.typed);
    EXPECT_EQ(ChatAtPoll(), 0);
    EXPECT_EQ(port.Sent(), kOpening + kFirstGreen + c.sent);
  }
}

TEST_F(ChatTest, ExitWithMoreOnTheLineGoesOn) {
  Caller("exit \r");
  Caller("I exit\r");
  SysopKey(scan::F1);
  EXPECT_EQ(ChatAtPoll(), 0);
  // The F1 is the sysop's key: the closing line goes out, then the pass
  // that read it turns to the sysop's colour.
  EXPECT_EQ(port.Sent(), kOpening + kFirstGreen + kMagenta + "exit \r\nI exit\r\n" + kClosing + kGreen);
}

TEST_F(ChatTest, EachSideWritesInItsOwnColourOnlyForAnAnsiCaller) {
  struct Case {
    const char* mode;
    std::string sent;
  } const cases[] = {
      {"ANS", kOpening + kFirstGreen + "a" + kMagenta + "bc" + kGreen + "d" + kClosing},
      {"ASC", kOpening + "abcd" + kClosing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Fresh();
    door.terminalMode = c.mode;
    Sysop("a");
    Caller("bc");
    Sysop("d");
    SysopKey(scan::F1);
    EXPECT_EQ(ChatAtPoll(), 0);
    EXPECT_EQ(port.Sent(), c.sent);
  }
}

TEST_F(ChatTest, BackspaceAndCtrlX) {
  struct Case {
    std::string typed;
    std::string sent;
  } const cases[] = {
      {"\b", kErasure},  // also on an empty line
      {"ab\bc", "ab" + kErasure + "c"},
      {"abc\x18" "d", "abc" + Erasures(3) + "d"},
      {"\x18", ""},
      {"a\x01\x02\x7f", "a\x7f"},  // other controls do nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(AsciiChat(c.typed), kOpening + c.sent + kClosing);
  }
}

TEST_F(ChatTest, TabsGoToTheNextMultipleOfEight) {
  struct Case {
    std::size_t before;
    std::size_t blanks;
  } const cases[] = {{0, 8}, {5, 3}, {7, 1}, {8, 8}, {78, 2}, {79, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(AsciiChat(std::string(c.before, 'a') + "\tz"),
              kOpening + std::string(c.before, 'a') + std::string(c.blanks, ' ') + "z" + kClosing);
  }
}

TEST_F(ChatTest, ATabThatFillsTheLineLeavesTheNextCharacterToStartTheNextOne) {
  // 78 + 2 blanks: 80 shown, and the screen has wrapped. The next character
  // starts the next line, from which the wrap counts as on any other.
  EXPECT_EQ(AsciiChat(std::string(78, 'a') + "\t" + "zz " + std::string(76, 'y') + "Q"),
            kOpening + std::string(78, 'a') + "  zz " + std::string(76, 'y') + Erasures(77) + "\r\n" +
                std::string(76, 'y') + "Q" + kClosing);
  EXPECT_NE(pc->ScreenText().find("help you?\n" + std::string(78, 'a') + "\nzz\n" + std::string(76, 'y') + "Q\n"),
            std::string::npos)
      << pc->ScreenText();
}

TEST_F(ChatTest, AWordReachingColumn80MovesToTheNextLine) {
  struct Case {
    const char* name;
    std::string typed;
    std::string sent;
    std::string screen;  // the chat's rows
  } const cases[] = {
      {"word carried over", std::string(75, 'a') + " bcdefghij",
       std::string(75, 'a') + " bcd" + Erasures(4) + "\r\nbcdefghij", std::string(75, 'a') + "\nbcdefghij"},
      {"no space at all", std::string(80, 'a') + "bc", std::string(80, 'a') + "bc", std::string(80, 'a') + "\nbc"},
      {"blank as the 80th", std::string(79, 'a') + " bc", std::string(79, 'a') + " bc", std::string(79, 'a') + "\nbc"},
      // The carried word fills the new line up to column 78, so the next
      // word wraps two characters in.
      {"twice", "ab " + std::string(76, 'c') + "d " + std::string(76, 'e') + "f",
       "ab " + std::string(76, 'c') + Erasures(77) + "\r\n" + std::string(76, 'c') + "d e" + Erasures(2) + "\r\nee" +
           std::string(74, 'e') + "f",
       "ab\n" + std::string(76, 'c') + "d\n" + std::string(76, 'e') + "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsciiChat(c.typed), kOpening + c.sent + kClosing);
    EXPECT_NE(pc->ScreenText().find("help you?\n" + c.screen + "\nEnding Chat."), std::string::npos)
        << pc->ScreenText();
  }
}

TEST_F(ChatTest, WrapChatLineOnItsOwn) {
  struct Case {
    std::string line;
    bool carried;
    std::string after;
    std::size_t erasures;
  } const cases[] = {
      {std::string(79, 'a'), false, std::string(79, 'a'), 0},
      {"a " + std::string(77, 'b'), false, "a " + std::string(77, 'b'), 0},
      {std::string(80, 'a'), false, "", 0},
      {std::string(79, 'a') + " ", false, "", 0},
      {std::string(75, 'a') + " bcde", true, "bcde", 4},
      {" " + std::string(79, 'a'), true, std::string(79, 'a'), 79},
      {std::string(78, 'a') + " z", true, "z", 1},
      {std::string(72, 'a') + std::string(8, ' ') + "z", false, "z", 0},  // 81: after a tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    port.ClearSent();
    ShortString line(c.line);
    EXPECT_EQ(WrapChatLine(line), c.carried);
    EXPECT_EQ(line, c.after);
    EXPECT_EQ(port.Sent(), Erasures(c.erasures));
  }
}

TEST_F(ChatTest, ChatKeepsTheCallAliveButTheTimeRuns) {
  // Every reading of the clock moves it on a tick; the F1 that closes the
  // chat comes once 400 seconds without a key have gone by.
  script.microsPerReading = 54925;
  script.keys.push_back({From::Pause, 0, script.micros + 400LL * 1000000});
  SysopKey(scan::F1);
  EXPECT_EQ(ChatAtPoll(), 0);
  EXPECT_FALSE(dir.Exists("data/KVDOOR.1"));
  EXPECT_LE(SecondsLeft(), 3600 - 400);
  EXPECT_GT(SecondsLeft(), 3600 - 410);
}

TEST_F(ChatTest, TheCallerHangingUpEndsTheChatAndTheRun) {
  Caller("bye");
  script.keys.push_back({From::HangUp, 0});
  EXPECT_EQ(ChatAtPoll(), -1);
  EXPECT_EQ(DropFileWritten()[drop_file_layout::carrierLost], 1);
  EXPECT_EQ(DropFileWritten()[drop_file_layout::chatted], 1);
}

TEST_F(ChatTest, OpeningChatStopsTheBlinkingName) {
  door.dropFile.SetPageRequest(true);
  ShowStatusBar();
  ASSERT_NE(pc->AttrAt(1, 1) & 0x80, 0);
  SysopKey(scan::F1);
  EXPECT_EQ(ChatAtPoll(), 0);
  EXPECT_EQ(pc->AttrAt(1, 1), 0x1F);
  EXPECT_EQ(pc->RowCells(1).substr(0, 10), "Joe Caller");
}

}  // namespace
