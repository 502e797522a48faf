/*
 * Fills a text screen cell by cell and compares the dump made from it, byte for byte, with the
 * expected escape sequences and text. A test blanks the screen, puts text on it and formats it
 * through one helper, except the last, which fills every cell and also calls the formatter with
 * too little room.
 */
#include "platform/host/screen_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/text_video_ram.h"

namespace {

// The attribute is the high byte and the character the low one. Without the inner cast a signed
// 0xC9 would widen to 0xFFC9 and overwrite the attribute.
void Put(TextVideoRam& video, int row, int column, const std::string& text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    video.SetCell(row, column + static_cast<int>(i),
                  static_cast<std::uint16_t>(attribute << 8 | static_cast<std::uint8_t>(text[i])));
  }
}

void Blank(TextVideoRam& video) {
  for (int r = 0; r < video.Rows(); ++r) {
    for (int c = 0; c < TextVideoRam::kColumns; ++c) video.SetCell(r, c, 0x0720);
  }
}

std::string Dump(const TextVideoRam& video, ScreenDumpStyle style = {}) {
  std::vector<char> out(ScreenDumpCapacity(video.Rows()));
  return std::string(out.data(), FormatScreenDump(video, style, out.data(), out.size()));
}

TEST(ScreenDump, BlankScreenPrintsNothing) {
  TextVideoRam video(25);
  Blank(video);
  EXPECT_EQ(Dump(video), "");
}

TEST(ScreenDump, RowsUpToTheLastThatShowsSomethingWithColours) {
  TextVideoRam video(25);
  Blank(video);
  Put(video, 0, 0, "Hi", 0x07);
  Put(video, 0, 2, "!", 0x1E);  // bright yellow on blue
  // 0x8C splits into blink (5), background 0 (40) and foreground 12 (91). The text starts at
  // column 1, so the blank before it is printed in its own colours.
  Put(video, 3, 1, "\xC9\xCD\xFE", 0x8C);  // blinking bright red box corner, line, square
  EXPECT_EQ(Dump(video),
            "\x1b[0;37;40mHi\x1b[0;93;44m!\x1b[0m\r\n"
            "\r\n"
            "\r\n"
            "\x1b[0;37;40m \x1b[0;91;40;5m\xE2\x95\x94\xE2\x95\x90\xE2\x96\xA0\x1b[0m\r\n");
}

TEST(ScreenDump, ABlankOnAColouredBackgroundStillShows) {
  TextVideoRam video(25);
  Blank(video);
  Put(video, 1, 0, " ", 0x40);
  EXPECT_EQ(Dump(video), "\r\n\x1b[0;30;41m \x1b[0m\r\n");
}

TEST(ScreenDump, EightColourTerminalsAsciiLocalesAndNarrowTerminals) {
  TextVideoRam video(25);
  Blank(video);
  Put(video, 0, 0, "\xC9=", 0x0A);
  // At width 72 columns 70 and 71 are the last, so "01" remains after the 68 blanks of columns 2
  // to 69.
  Put(video, 0, 70, "0123456789", 0x07);
  ScreenDumpStyle style;
  style.sixteenColours = false;
  style.utf8 = false;
  style.width = 72;
  EXPECT_EQ(Dump(video, style), "\x1b[0;32;40;1m+=\x1b[0;37;40m" + std::string(68, ' ') + "01\x1b[0m\r\n");
}

TEST(ScreenDump, NeverWritesPastTheRoomItIsGiven) {
  TextVideoRam video(25);
  for (int r = 0; r < 25; ++r) {
    // The attribute runs from 1 to 255 and starts over, so neighbouring cells always differ in
    // colour.
    for (int c = 0; c < 80; ++c) video.SetCell(r, c, static_cast<std::uint16_t>(((r * 80 + c) % 255 + 1) << 8 | 0xDB));
  }
  const std::string full = Dump(video);
  ASSERT_LE(full.size(), ScreenDumpCapacity(25));
  // One byte more than the formatter is told of, to show that it stays untouched.
  std::vector<char> out(101, '#');
  EXPECT_EQ(FormatScreenDump(video, {}, out.data(), 100), 100u);
  EXPECT_EQ(std::string(out.data(), 100), full.substr(0, 100));
  EXPECT_EQ(out[100], '#');
}

}  // namespace
