/*
 * Checks the text-screen routines against a simulated PC whose video memory can be read directly.
 * A test builds a Machine from a Config, calls VideoInit so that the global videoUnit matches that
 * machine, then writes through the routines and inspects the cells. That order holds for every new
 * Machine, also inside loops, since videoUnit would otherwise still describe the one before. The
 * last test watches the status port instead, to see which adapters make the routines wait.
 */
#include "video/video_unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"

namespace {

MachineConfig Config(VideoAdapter adapter, std::uint8_t mode, std::uint8_t rows = 25) {
  MachineConfig config;
  config.adapter = adapter;
  config.videoMode = mode;
  config.rows = rows;
  return config;
}

// A space (0x20) in the low byte under attribute 0x07 in the high byte.
constexpr std::uint16_t kBlankCell = 0x0720;

// Takes row and column from 1, as the Put routines do, while Cell counts from 0. The cast keeps
// the low byte, the character; Attr shifts down the high byte.
std::uint8_t Char(const TextVideoRam& video, int row, int column) {
  return static_cast<std::uint8_t>(video.Cell(row - 1, column - 1));
}
std::uint8_t Attr(const TextVideoRam& video, int row, int column) {
  return static_cast<std::uint8_t>(video.Cell(row - 1, column - 1) >> 8);
}

// A copy of all cells in row order; comparing two of them also catches a stray write far from the
// place a test aimed at.
std::vector<std::uint16_t> Screen(const TextVideoRam& video) {
  std::vector<std::uint16_t> cells;
  for (int r = 0; r < video.Rows(); ++r) {
    for (int c = 0; c < TextVideoRam::kColumns; ++c) cells.push_back(video.Cell(r, c));
  }
  return cells;
}

// Sets the cells directly, not through the routines under test, so a fault there cannot spoil the
// starting screen.
void Fill(TextVideoRam& video, std::uint16_t word) {
  for (int r = 0; r < video.Rows(); ++r) {
    for (int c = 0; c < TextVideoRam::kColumns; ++c) video.SetCell(r, c, word);
  }
}

struct ModeCase {
  VideoAdapter adapter;
  std::uint8_t mode;
  std::uint16_t segment;
};

// The segment follows the mode alone, whatever adapter is found.
TEST(VideoUnit, WritesLandInTheTextSegmentOfTheMode) {
  const ModeCase cases[] = {
      {VideoAdapter::Vga, 3, 0xB800},      {VideoAdapter::Vga, 7, 0xB000}, {VideoAdapter::Mda, 7, 0xB000},
      {VideoAdapter::EgaMono, 7, 0xB000}, {VideoAdapter::Cga, 3, 0xB800}, {VideoAdapter::EgaColour, 7, 0xB000},
  };
  for (const ModeCase& c : cases) {
    Machine machine(Config(c.adapter, c.mode));
    VideoInit();
    EXPECT_EQ(videoUnit.videoMode, c.mode);
    EXPECT_EQ(videoUnit.textSegment, c.segment) << "mode " << int(c.mode);
    Fill(machine.Video(), kBlankCell);
    // "Hi" fills columns 79 and 80, the last two of row 2. The check of Cell(2, 0), the first cell
    // of row 3, shows that nothing spills over when the text ends exactly at the edge.
    EXPECT_TRUE(PutVideoText("Hi", 2, 79, 0x1E));
    EXPECT_EQ(Char(machine.Video(), 2, 79), 'H') << "mode " << int(c.mode);
    EXPECT_EQ(Attr(machine.Video(), 2, 79), 0x1E);
    EXPECT_EQ(Char(machine.Video(), 2, 80), 'i');
    EXPECT_EQ(machine.Video().Cell(2, 0), kBlankCell);
  }
}

TEST(VideoUnit, TextFromColumn80ContinuesOnTheNextRow) {
  Machine machine(Config(VideoAdapter::Vga, 3));
  VideoInit();
  Fill(machine.Video(), kBlankCell);
  ASSERT_TRUE(PutVideoText("XYZ", 3, 80, 0x4F));
  TextVideoRam& video = machine.Video();
  EXPECT_EQ(Char(video, 3, 80), 'X');
  EXPECT_EQ(Char(video, 4, 1), 'Y');
  EXPECT_EQ(Char(video, 4, 2), 'Z');
  EXPECT_EQ(Attr(video, 4, 2), 0x4F);
  EXPECT_EQ(Char(video, 4, 3), ' ');
  EXPECT_EQ(Char(video, 3, 79), ' ');
}

TEST(VideoUnit, CharsAndAttributesAreWrittenApart) {
  Machine machine(Config(VideoAdapter::Vga, 3));
  VideoInit();
  TextVideoRam& video = machine.Video();
  Fill(video, 0x1741);  // 'A' on blue
  // Characters go to columns 10 to 12, attributes to 11 and 12 only. Column 10 therefore shows
  // 0x1778, the new character under the old 0x17, and the neighbours on both sides keep 0x1741.
  ASSERT_TRUE(PutVideoChars("xyz", 5, 10));
  ASSERT_TRUE(PutVideoAttr(2, 5, 11, 0x70));
  EXPECT_EQ(video.Cell(4, 9), 0x1778);   // 'x', attribute kept
  EXPECT_EQ(video.Cell(4, 10), 0x7079);  // 'y', new attribute
  EXPECT_EQ(video.Cell(4, 11), 0x707A);  // 'z', new attribute
  EXPECT_EQ(video.Cell(4, 12), 0x1741);  // untouched
  EXPECT_EQ(video.Cell(4, 8), 0x1741);
}

// Only the unchanged screen is required; what the calls return for nothing to write is left open.
TEST(VideoUnit, EmptyTextAndZeroCountWriteNothing) {
  Machine machine(Config(VideoAdapter::Vga, 3));
  VideoInit();
  Fill(machine.Video(), kBlankCell);
  std::vector<std::uint16_t> before = Screen(machine.Video());
  PutVideoText("", 1, 1, 0x1F);
  PutVideoChars("", 1, 1);
  PutVideoAttr(0, 1, 1, 0x1F);
  EXPECT_EQ(Screen(machine.Video()), before);
}

// Offsets count bytes and lengths count words. A row takes 80 * 2 = 160 bytes, so 160 + 79 * 2 =
// 318 is word 159, the last cell of the second row, and the next two words open the third.
TEST(VideoUnit, CopiesWordsBothWays) {
  Machine machine(Config(VideoAdapter::Vga, 3));
  VideoInit();
  Fill(machine.Video(), kBlankCell);
  const std::uint16_t words[] = {0x1F41, 0x2E42, 0x3D43};
  // Row 2, column 80: the copy crosses into row 3.
  ASSERT_TRUE(CopyToVideo(words, 160 + 79 * 2, 3));
  EXPECT_EQ(machine.Video().Cell(1, 79), 0x1F41);
  EXPECT_EQ(machine.Video().Cell(2, 0), 0x2E42);
  EXPECT_EQ(machine.Video().Cell(2, 1), 0x3D43);
  std::uint16_t back[3] = {};
  ASSERT_TRUE(CopyFromVideo(160 + 79 * 2, back, 3));
  EXPECT_EQ(back[0], 0x1F41);
  EXPECT_EQ(back[1], 0x2E42);
  EXPECT_EQ(back[2], 0x3D43);
}

// One start position to be refused; what names the case in a failure message.
struct RefusedCase {
  const char* what;
  std::uint8_t row, column;
  const char* text;
};

// Refused writes leave every cell as it was; the boundary cells are written.
TEST(VideoUnit, WritesOffTheScreenAreRefusedWhole) {
  Machine machine(Config(VideoAdapter::Vga, 3, 25));
  VideoInit();
  const RefusedCase refused[] = {
      {"column 0", 1, 0, "A"},          {"row 0", 0, 1, "A"},
      {"column 81", 1, 81, "A"},        {"row beyond the screen", 26, 1, "A"},
      {"runs past the end", 25, 79, "ABC"}, {"row 255", 255, 80, "A"},
  };
  for (const RefusedCase& c : refused) {
    Fill(machine.Video(), kBlankCell);
    std::vector<std::uint16_t> before = Screen(machine.Video());
    EXPECT_FALSE(PutVideoText(c.text, c.row, c.column, 0x1F)) << c.what;
    EXPECT_FALSE(PutVideoChars(c.text, c.row, c.column)) << c.what;
    // The count of 3 matches "ABC": from row 25, column 79 only two cells are left, so a count of
    // 2 would fit and the call would be accepted.
    EXPECT_FALSE(PutVideoAttr(3, c.row, c.column, 0x1F)) << c.what;
    EXPECT_EQ(Screen(machine.Video()), before) << c.what;
  }
  Fill(machine.Video(), kBlankCell);
  // The counterpart of the refused "ABC": two characters end exactly on the last cell.
  EXPECT_TRUE(PutVideoText("AB", 25, 79, 0x1F));
  EXPECT_EQ(Char(machine.Video(), 25, 80), 'B');

  const std::uint16_t words[2] = {0x1F41, 0x1F42};
  std::uint16_t out[2] = {0x5555, 0x5555};
  // The byte offset of row 25, column 80: 3840 + 158 = 3998. One row further, 4158, lies beyond
  // the 4000 bytes of a 25-row screen.
  std::uint16_t lastCell = 24 * 160 + 79 * 2;
  EXPECT_FALSE(CopyToVideo(words, static_cast<std::uint16_t>(lastCell + 160), 2));
  // Two words from 0xFFFE end at byte 65538, which a 16-bit sum would wrap round to 2; a bounds
  // check must not be fooled by that. The 0x5555 in out shows whether the refused copy stored a
  // word.
  EXPECT_FALSE(CopyFromVideo(0xFFFE, out, 2));
  EXPECT_EQ(out[0], 0x5555);
}

// Row 50 is accepted because the machine is set to 50 rows; the limit follows the configuration
// and is not fixed at 25.
TEST(VideoUnit, TallerScreensTakeMoreRows) {
  Machine machine(Config(VideoAdapter::Vga, 3, 50));
  VideoInit();
  Fill(machine.Video(), kBlankCell);
  EXPECT_TRUE(PutVideoText("Z", 50, 80, 0x0E));
  EXPECT_EQ(Char(machine.Video(), 50, 80), 'Z');
}

// Adapter and mode go in; the class and the retrace flag are what VideoInit must derive from the
// two.
struct AdapterCase {
  const char* name;
  VideoAdapter adapter;
  std::uint8_t mode;
  std::uint8_t adapterClass;
  std::uint8_t waitRetrace;
};

// The class depends on the mode as well as the adapter: a colour EGA is 2 in mode 3 but 0 in mode
// 7, and a mono EGA is 2 in mode 7 but 1 in mode 3. In these cases the retrace flag is set exactly
// where the class is 1.
TEST(VideoUnit, AdapterClassification) {
  const AdapterCase cases[] = {
      {"VGA", VideoAdapter::Vga, 3, 4, 0},
      {"VGA in mode 7", VideoAdapter::Vga, 7, 4, 0},
      {"MCGA", VideoAdapter::Mcga, 3, 3, 0},
      {"colour EGA in mode 3", VideoAdapter::EgaColour, 3, 2, 0},
      {"mono EGA in mode 7", VideoAdapter::EgaMono, 7, 2, 0},
      {"colour EGA while mode 7", VideoAdapter::EgaColour, 7, 0, 0},
      {"mono EGA while mode 3", VideoAdapter::EgaMono, 3, 1, 1},
      {"CGA", VideoAdapter::Cga, 3, 1, 1},
      {"MDA", VideoAdapter::Mda, 7, 0, 0},
  };
  for (const AdapterCase& c : cases) {
    Machine machine(Config(c.adapter, c.mode));
    VideoInit();
    EXPECT_EQ(videoUnit.adapterClass, c.adapterClass) << c.name;
    EXPECT_EQ(videoUnit.waitRetrace, c.waitRetrace) << c.name;
    EXPECT_EQ(DetectAdapter(), c.adapterClass) << c.name;
  }
}

// The machine's CGA status register answers "displaying" and "in retrace"
// by turns, one reading each. A retrace wait ends on a "retrace" reading, so
// right after any wait the next reading is "displaying"; with no wait the
// register is where it was left. That shows whether the unit read 3DAh.
constexpr std::uint16_t kCgaStatus = 0x3DA;
constexpr std::uint8_t kRetraceBits = 0x09;

// Stops right after a "displaying" reading of 0, so the next reading is due to be "in retrace". As
// readings alternate, two are enough; the limit of 4 keeps a register that never gives 0 from
// hanging the test.
void LeaveStatusBeforeARetrace() {
  for (int i = 0; i < 4 && IoIn(kCgaStatus) != 0; ++i) {
  }
}

struct Access {
  const char* name;
  bool (*run)();
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in Access.
// Those that write characters put 'b' in column 2, and the other two leave it there, so one check
// after the loop serves them all.
const Access kAccesses[] = {
    {"PutVideoText", [] { return PutVideoText("ab", 1, 1, 0x1F); }},
    {"PutVideoChars", [] { return PutVideoChars("ab", 1, 1); }},
    {"PutVideoAttr", [] { return PutVideoAttr(2, 1, 1, 0x1F); }},
    {"CopyToVideo",
     [] {
       const std::uint16_t words[2] = {0x1F61, 0x1F62};
       return CopyToVideo(words, 0, 2);
     }},
    {"CopyFromVideo",
     [] {
       std::uint16_t words[2];
       return CopyFromVideo(0, words, 2);
     }},
};

TEST(VideoUnit, OnlyACgaWaitsForTheRetrace) {
  const AdapterCase cases[] = {
      {"VGA", VideoAdapter::Vga, 3, 4, 0},        {"MCGA", VideoAdapter::Mcga, 3, 3, 0},
      {"EGA", VideoAdapter::EgaColour, 3, 2, 0},  {"mono EGA", VideoAdapter::EgaMono, 7, 2, 0},
      {"MDA", VideoAdapter::Mda, 7, 0, 0},        {"CGA", VideoAdapter::Cga, 3, 1, 1},
  };
  for (const AdapterCase& c : cases) {
    Machine machine(Config(c.adapter, c.mode));
    VideoInit();
    for (const Access& access : kAccesses) {
      // Needed before each access, since the reading taken after the previous one has moved the
      // register on.
      LeaveStatusBeforeARetrace();
      EXPECT_TRUE(access.run()) << c.name << " " << access.name;
      // Without a wait this is the retrace reading left pending, 0x09. After a wait that reading
      // has been used up and this one gives 0.
      std::uint8_t next = IoIn(kCgaStatus);
      if (c.waitRetrace) {
        EXPECT_EQ(next, 0) << c.name << " " << access.name << " did not wait";
      } else {
        EXPECT_EQ(next, kRetraceBits) << c.name << " " << access.name << " read the status port";
      }
    }
    EXPECT_EQ(Char(machine.Video(), 1, 2), 'b') << c.name;
  }
}

}  // namespace
