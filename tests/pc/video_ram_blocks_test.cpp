// Blocks of the text video memory filled and scrolled at once: every cell
// of the area as a cell-by-cell model of the same operation gives it, and
// nothing outside the area touched, wherever the area's edges fall.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc/text_video_ram.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = TextVideoRam::kColumns;
constexpr std::uint16_t kBlank = 0x1F20;

// A different word in every cell.
std::uint16_t Pattern(int row, int column) { return static_cast<std::uint16_t>(row << 8 | column | 0x8000); }

using Screen = std::vector<std::vector<std::uint16_t>>;

Screen Painted(TextVideoRam& video) {
  Screen screen(kRows, std::vector<std::uint16_t>(kColumns));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      screen[r][c] = Pattern(r, c);
      video.SetCell(r, c, screen[r][c]);
    }
  }
  return screen;
}

Screen Read(const TextVideoRam& video) {
  Screen screen(kRows, std::vector<std::uint16_t>(kColumns));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) screen[r][c] = video.Cell(r, c);
  }
  return screen;
}

void ModelScrollUp(Screen& s, const TextVideoRam::Area& a, int count) {
  for (int r = a.top; r <= a.bottom; ++r) {
    for (int c = a.left; c <= a.right; ++c) s[r][c] = r + count <= a.bottom ? s[r + count][c] : kBlank;
  }
}

void ModelFill(Screen& s, const TextVideoRam::Area& a) {
  for (int r = a.top; r <= a.bottom; ++r) {
    for (int c = a.left; c <= a.right; ++c) s[r][c] = kBlank;
  }
}

struct BlockCase {
  const char* name;
  TextVideoRam::Area area;
  int count;
};

// Edges on and off the memory's four-cell words, whole rows, one cell.
const BlockCase kCases[] = {
    {"whole screen", {0, 0, 24, 79}, 1},
    {"window above a status bar", {0, 0, 22, 79}, 1},
    {"whole rows in the middle, three lines", {5, 0, 12, 79}, 3},
    {"narrow window off the words' edges", {2, 3, 9, 6}, 1},
    {"left edge on a word, right edge off one", {1, 4, 20, 77}, 2},
    {"left edge off a word, right edge at the screen's", {1, 5, 20, 79}, 2},
    {"one column", {0, 41, 24, 41}, 1},
    {"one cell", {7, 13, 7, 13}, 1},
    {"count of the height blanks it all", {3, 10, 8, 50}, 6},
    {"count beyond the height", {3, 10, 8, 50}, 40},
};

TEST(VideoRamBlocks, ScrollUpMovesTheAreaAndBlanksItsFreedRows) {
  for (const BlockCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TextVideoRam video(kRows);
    Screen expected = Painted(video);
    video.ScrollUp(c.area, c.count, kBlank);
    ModelScrollUp(expected, c.area, c.count);
    EXPECT_EQ(Read(video), expected);
  }
}

TEST(VideoRamBlocks, FillSetsEveryCellOfTheArea) {
  for (const BlockCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TextVideoRam video(kRows);
    Screen expected = Painted(video);
    video.Fill(c.area, kBlank);
    ModelFill(expected, c.area);
    EXPECT_EQ(Read(video), expected);
  }
}

TEST(VideoRamBlocks, AreasOffTheScreenAndNoLinesChangeNothing) {
  const struct {
    const char* name;
    TextVideoRam::Area area;
    int count;
  } refused[] = {
      {"below the last row", {20, 0, 25, 79}, 1},
      {"past the last column", {0, 70, 5, 80}, 1},
      {"negative top", {-1, 0, 5, 79}, 1},
      {"bottom above top", {6, 0, 5, 79}, 1},
      {"right before left", {0, 9, 5, 8}, 1},
      {"no lines", {0, 0, 24, 79}, 0},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    TextVideoRam video(kRows);
    const Screen before = Painted(video);
    video.ScrollUp(c.area, c.count, kBlank);
    if (c.count > 0) video.Fill(c.area, kBlank);
    EXPECT_EQ(Read(video), before);
  }
}

// Word and byte access see the cells the blocks wrote, in the PC's byte
// order: character at the even offset, attribute at the odd one.
TEST(VideoRamBlocks, BytesAndWordsReadWhatTheBlocksWrote) {
  TextVideoRam video(kRows);
  Painted(video);
  video.ScrollUp({0, 0, 24, 79}, 1, kBlank);
  std::uint16_t word = 0;
  ASSERT_TRUE(video.Read16(0, word));
  EXPECT_EQ(word, Pattern(1, 0));
  ASSERT_TRUE(video.Read16(3, word));  // attribute of cell 1, character of cell 2
  EXPECT_EQ(word, static_cast<std::uint16_t>((Pattern(1, 2) & 0xFF) << 8 | Pattern(1, 1) >> 8));
  std::uint8_t byte = 0;
  ASSERT_TRUE(video.Read8(24 * 160 + 7, byte));
  EXPECT_EQ(byte, kBlank >> 8);
  ASSERT_TRUE(video.Read8(24 * 160 + 6, byte));
  EXPECT_EQ(byte, kBlank & 0xFF);
}

}  // namespace
