// Line input: what is kept, what both screens show, and how the sysop's
// break-in ends it.

#include <string>

#include "door/line_input.h"
#include "door/output_engine.h"
#include "door/poll_key.h"
#include "door_fixture.h"

namespace {

class LineInputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.terminalMode = "ASC";
  }
};

TEST_F(LineInputTest, TypedLinesAsStoredAndEchoed) {
  struct Case {
    std::string typed;  // by the caller, Enter last
    std::uint8_t limit;
    std::string result;
    std::string sent;
    std::string screen;
  } const cases[] = {
      {"hello\r", 30, "hello", "hello\r\n", "hello"},
      {"\r", 30, "", "\r\n", ""},
      // The 31st character is neither kept nor echoed.
      {std::string(31, 'x') + "\r", 30, std::string(30, 'x'), std::string(30, 'x') + "\r\n", std::string(30, 'x')},
      {"abcd\r", 2, "ab", "ab\r\n", "ab"},
      {"ab\bc\r", 30, "ac", "ab" + kErasure + "c\r\n", "ac"},
      // Backspace on an empty line sends nothing.
      {"\b\ba\r", 30, "a", "a\r\n", "a"},
      // A full line still takes a backspace, and then a character.
      {"abc\bd\r", 3, "abd", "abc" + kErasure + "d\r\n", "abd"},
      // Ctrl-X rubs out the whole line.
      {"hello\x18" "ok\r", 30, "ok", "hello" + Erasures(5) + "ok\r\n", "ok"},
      {"\x18" "a\r", 30, "a", "a\r\n", "a"},
      // Other controls are ignored; DEL and the high half are characters.
      {"a\t\x01\x02\x7f\xff\r", 30, "a\x7f\xff", "a\x7f\xff\r\n", "a\x7f\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NewMachine();
    door.terminalMode = "ASC";
    port.QueueReceive(c.typed);
    port.QueueReceive("z");  // after Enter: left for the next prompt
    EXPECT_EQ(InputLine(c.limit), c.result);
    EXPECT_EQ(port.Sent(), c.sent);
    EXPECT_EQ(pc->RowText(1), c.screen);
    EXPECT_EQ(pc->CursorColumn(), 1);
    EXPECT_EQ(pc->CursorRow(), 2);
    EXPECT_EQ(port.PendingReceive(), 1u);
  }
}

TEST_F(LineInputTest, TheSysopsKeyboardTypesToo) {
  pc->TypeText("Sysop\r");
  EXPECT_EQ(InputLine(30), "Sysop");
  EXPECT_EQ(port.Sent(), "Sysop\r\n");
}

TEST_F(LineInputTest, AMacroEndsTheInputWithWhatWasTypedAndNoLineEnd) {
  door.nodeConfig.SetSysopMacro(0, "Hi there");
  pc->TypeText("abc");
  pc->TypeExtended(scan::ShiftF1);
  pc->TypeText("def\r");
  EXPECT_EQ(InputLine(30), "abc");
  EXPECT_EQ(port.Sent(), "abcHi there");
  EXPECT_EQ(pc->RowText(1), "abcHi there");
  // What follows is the next prompt's.
  EXPECT_EQ(InputLine(30), "def");
}

TEST_F(LineInputTest, InputFieldLeavesTheCursorBehindTheAnswer) {
  port.QueueReceive("ns\r");
  EXPECT_EQ(InputField(2), "ns");
  EXPECT_EQ(port.Sent(), "ns");
  EXPECT_EQ(pc->CursorColumn(), 3);
  EXPECT_EQ(pc->CursorRow(), 1);
}

TEST_F(LineInputTest, EraseCharsRubsOutOnBothScreens) {
  WriteCoded("abcdef");
  port.ClearSent();
  EraseChars(4);
  EXPECT_EQ(port.Sent(), Erasures(4));
  EXPECT_EQ(pc->RowText(1), "ab");
  EXPECT_EQ(pc->CursorColumn(), 3);
  // The engine's cursor follows: the next text goes where the erasure ended.
  WriteCoded("XY");
  EXPECT_EQ(pc->RowText(1), "abXY");
  port.ClearSent();
  EraseChars(0);
  EXPECT_EQ(port.Sent(), "");
  EXPECT_EQ(pc->RowText(1), "abXY");
}

}  // namespace
