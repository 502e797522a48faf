// A local start: the window below the status bar, where the cursor ends up,
// the terminal mode, and the capture file.

#include <string>

#include "startup_fixture.h"

namespace {

struct WindowCase {
  bool statusBar;
  std::uint8_t rows;
  int startColumn, startRow;    // console cursor before the start
  int cursorColumn, cursorRow;  // hardware cursor after it (screen rows)
};

TEST_F(StartupTest, WindowAndCursorFollowTheStatusBar) {
  const WindowCase cases[] = {
      {true, 25, 5, 10, 5, 10},   // same screen row, window row 8
      {false, 25, 5, 10, 1, 10},  // column 1 of the same row
      {true, 25, 7, 3, 7, 3},     // first window row
      {true, 25, 5, 2, 1, 3},     // above the window: stays at its top left
      {true, 25, 5, 1, 1, 3},
      {false, 25, 5, 1, 1, 2},    // the move is ignored, the empty line still written
      {false, 25, 9, 25, 1, 25},
      {true, 50, 5, 50, 5, 50},
      {true, 43, 80, 43, 80, 43},
  };
  for (const WindowCase& c : cases) {
    MachineConfig size;
    size.rows = c.rows;
    NewMachine(size);
    ResetDoorState();
    drop.SetStatusBarOn(c.statusBar);
    WriteNode();
    SetArguments({"1"});
    ConsoleGoTo(static_cast<std::uint8_t>(c.startColumn), static_cast<std::uint8_t>(c.startRow));
    ASSERT_EQ(RunInitDoor(), kNoHalt);

    const std::string context = std::string(c.statusBar ? "bar" : "no bar") + ", rows " + std::to_string(c.rows) +
                                ", from " + std::to_string(c.startColumn) + "," + std::to_string(c.startRow);
    EXPECT_EQ(screen->CursorColumn(), c.cursorColumn) << context;
    EXPECT_EQ(screen->CursorRow(), c.cursorRow) << context;

    // The window: its top left and its last row.
    const int top = c.statusBar ? 3 : 1;
    EXPECT_EQ(ConsoleLastRow(), c.rows) << context;
    ConsoleGoTo(1, 1);
    ConsoleWrite("T");
    EXPECT_EQ(screen->CharAt(1, top), 'T') << context;
    ConsoleGoTo(1, static_cast<std::uint8_t>(c.rows - top + 1));
    ConsoleWrite("B");
    EXPECT_EQ(screen->CharAt(1, c.rows), 'B') << context;

    // The bar: the caller's name in the bar's colours, or nothing there.
    if (c.statusBar) {
      EXPECT_EQ(screen->RowText(1).substr(0, 10), "Joe Caller") << context;
      EXPECT_EQ(screen->AttrAt(1, 1), 0x1F) << context;
      EXPECT_EQ(screen->AttrAt(80, 2), 0x1F) << context;
    } else {
      EXPECT_EQ(screen->RowText(1).find("Joe Caller"), std::string::npos) << context;
    }
    SetExitProc(savedExit);
    PortLayerInit();
  }
}

struct GraphicsCase {
  const char* name;
  std::string graphics;
  std::uint8_t lengthByte;  // 0: as the text says
  char flagLetter;          // the bar's first flag: A for ANSI, a for plain
};

TEST_F(StartupTest, OnlyExactlyAnsSelectsAnsi) {
  const GraphicsCase cases[] = {
      {"ANS", "ANS", 0, 'A'},
      {"lower case", "ans", 0, 'a'},
      {"ASC", "ASC", 0, 'a'},
      {"empty", "", 0, 'a'},
      {"AN", "AN", 0, 'a'},
      // Four characters: the length byte says 4 and the fourth lies in the
      // next field (localMode), which is then on.
      {"ANSI", "ANS", 4, 'a'},
  };
  for (const GraphicsCase& c : cases) {
    ResetDoorState();
    drop.SetGraphics(ShortString(c.graphics));
    if (c.lengthByte != 0) {
      drop.bytes[drop_file_layout::graphics] = c.lengthByte;
      drop.bytes[drop_file_layout::graphics + 4] = 'I';
    }
    WriteNode();
    SetArguments({"1"});
    ASSERT_EQ(RunInitDoor(), kNoHalt) << c.name;
    // "Flags:[" starts at column 61.
    EXPECT_EQ(screen->RowCells(1).substr(60, 8), std::string("Flags:[") + c.flagLetter) << c.name;
    SetExitProc(savedExit);
    PortLayerInit();
  }
}

TEST_F(StartupTest, CaptureOnCreatesOrAppendsToTheCaptureFile) {
  drop.SetCaptureOn(true);
  struct CaptureCase {
    const char* name;
    bool present;
    std::string before;
    std::string opened;  // once the start has opened it
    std::string after;   // after "new\r\n" is written and the file closed
  };
  const CaptureCase cases[] = {
      {"created", false, "", "", "new\r\n"},
      {"appended", true, "old\r\n", "old\r\n", "old\r\nnew\r\n"},
      {"appended over the end mark", true, "old\r\n\x1a", "old\r\n", "old\r\nnew\r\n"},
  };
  for (const CaptureCase& c : cases) {
    ResetDoorState();
    WriteNode(4);
    std::filesystem::remove(dir.Path("capture/KVCAP4.CAP"));
    if (c.present) {
      ASSERT_TRUE(dir.Write("capture/KVCAP4.CAP", c.before));
    }
    SetArguments({"4"});
    ASSERT_EQ(RunInitDoor(), kNoHalt) << c.name;
    ASSERT_TRUE(dir.Exists("capture/KVCAP4.CAP")) << c.name;
    EXPECT_EQ(dir.Read("capture/KVCAP4.CAP"), c.opened) << c.name;
    ASSERT_EQ(WriteText(door.captureFile, "new\r\n"), DosError::None);
    ASSERT_EQ(RunShutdown(), kNoHalt);
    EXPECT_EQ(dir.Read("capture/KVCAP4.CAP"), c.after) << c.name;
    SetExitProc(savedExit);
    PortLayerInit();
  }
}

TEST_F(StartupTest, CaptureOffMakesNoCaptureFile) {
  WriteNode();
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);
  ASSERT_EQ(RunShutdown(), kNoHalt);
  EXPECT_FALSE(dir.Exists("capture/KVCAP1.CAP"));
}

}  // namespace
