// The video memory's change notice, which the sysop terminal sleeps on: its
// descriptor turns readable at the first change after it is armed, once.

#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <thread>

#include "platform/pc/text_video_ram.h"

namespace {

bool Readable(const TextVideoRam& video, int timeoutMs = 0) {
  pollfd fd{video.ChangeNoticeFd(), POLLIN, 0};
  return poll(&fd, 1, timeoutMs) == 1 && (fd.revents & POLLIN) != 0;
}

TEST(ChangeNotice, EveryKindOfChangeTakesAnArmedNoticeOnce) {
  const struct {
    const char* name;
    // `n` counts the calls: a cell written as it stands is no change, so
    // each write stores something new.
    std::function<void(TextVideoRam&, std::uint8_t n)> change;
  } cases[] = {
      {"cell", [](TextVideoRam& v, std::uint8_t n) { v.SetCell(3, 4, static_cast<std::uint16_t>(0x1E41 + n)); }},
      {"byte", [](TextVideoRam& v, std::uint8_t n) { v.Write8(161, static_cast<std::uint8_t>(0x4F + n)); }},
      {"word", [](TextVideoRam& v, std::uint8_t n) { v.Write16(320, static_cast<std::uint16_t>(0x0742 + n)); }},
      {"word across two cells",
       [](TextVideoRam& v, std::uint8_t n) { v.Write16(321, static_cast<std::uint16_t>(0x0742 + n)); }},
      {"fill", [](TextVideoRam& v, std::uint8_t) { v.Fill({2, 3, 9, 70}, 0x1E20); }},
      {"scroll", [](TextVideoRam& v, std::uint8_t) { v.ScrollUp({0, 0, 22, 79}, 1, 0x0720); }},
      {"cursor", [](TextVideoRam& v, std::uint8_t) { v.SetCursor(5, 6); }},
      {"cursor shape", [](TextVideoRam& v, std::uint8_t) { v.SetCursorShape(0x20, 0); }},
      {"bell", [](TextVideoRam& v, std::uint8_t) { v.RingBell(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextVideoRam video;
    ASSERT_TRUE(video.OpenChangeNotice());
    ASSERT_GE(video.ChangeNoticeFd(), 0);

    c.change(video, 0);  // not armed yet: no notice
    EXPECT_FALSE(Readable(video));

    video.ArmChangeNotice();
    EXPECT_FALSE(Readable(video));
    c.change(video, 1);
    EXPECT_TRUE(Readable(video));
    video.TakeChangeNotice();
    EXPECT_FALSE(Readable(video));

    c.change(video, 2);  // the notice was taken: a further change waits for the next arming
    EXPECT_FALSE(Readable(video));
  }
}

TEST(ChangeNotice, AWriteOutsideTheMemoryIsNoChange) {
  TextVideoRam video;
  ASSERT_TRUE(video.OpenChangeNotice());
  video.ArmChangeNotice();
  EXPECT_FALSE(video.Write8(video.SizeBytes(), 0x41));
  EXPECT_FALSE(video.Write16(video.SizeBytes() - 1, 0x4141));
  video.SetCell(25, 0, 0x0741);
  video.Fill({20, 0, 25, 79}, 0x0741);
  video.ScrollUp({0, 0, 24, 80}, 1, 0x0741);
  EXPECT_FALSE(Readable(video));
}

// A status bar redrawn each second mostly writes what is there already: such
// a write wakes no reader, while one that changes a single byte does.
TEST(ChangeNotice, AWriteOfWhatIsThereIsNoChange) {
  TextVideoRam video;
  ASSERT_TRUE(video.OpenChangeNotice());
  video.SetCell(0, 0, 0x1E41);
  video.ArmChangeNotice();
  video.SetCell(0, 0, 0x1E41);
  video.Write16(0, 0x1E41);
  video.Write8(1, 0x1E);
  EXPECT_FALSE(Readable(video));
  EXPECT_FALSE(video.ChangedSinceArmed());
  video.Write8(1, 0x1F);  // the attribute alone
  EXPECT_TRUE(Readable(video));
}

// The program waiting for a key asks for a frame: it wakes a reader that
// has heard of a change (and may be holding it back for its frame pace),
// once, and costs nothing while everything is shown.
TEST(ChangeNotice, AFrameRequestWakesAReaderOnlyWhenAChangeMayBeUnshown) {
  TextVideoRam video;
  video.RequestFrame();  // no reader yet: nothing to wake
  ASSERT_TRUE(video.OpenChangeNotice());
  video.ArmChangeNotice();
  video.RequestFrame();  // armed: the reader has everything
  EXPECT_FALSE(Readable(video));
  EXPECT_FALSE(video.TakeFrameRequest());

  video.SetCell(0, 0, 0x0741);
  ASSERT_TRUE(Readable(video));
  video.TakeChangeNotice();  // the reader heard of it and waits for its frame
  video.RequestFrame();
  EXPECT_TRUE(Readable(video));
  video.TakeChangeNotice();
  EXPECT_TRUE(video.TakeFrameRequest());
  EXPECT_FALSE(video.TakeFrameRequest());

  video.ArmChangeNotice();  // drawn
  video.RequestFrame();
  EXPECT_FALSE(Readable(video));
  EXPECT_FALSE(video.TakeFrameRequest());
}

// The writer's hold: a change it will show itself wakes no reader, and the
// release tells the writer that one went unsignalled (a frame request then
// reaches the reader, should the writer not have shown it).
TEST(ChangeNotice, AHeldChangeWakesNoReaderAndTheReleaseTellsOfIt) {
  TextVideoRam video;
  ASSERT_TRUE(video.OpenChangeNotice());
  video.ArmChangeNotice();
  video.HoldChangeNotice();
  EXPECT_FALSE(video.ReleaseChangeNotice());  // nothing changed meanwhile

  video.HoldChangeNotice();
  video.SetCell(0, 0, 0x0741);
  video.SetCell(0, 1, 0x0742);
  EXPECT_FALSE(Readable(video));
  EXPECT_TRUE(video.ChangedSinceArmed());
  EXPECT_TRUE(video.ReleaseChangeNotice());
  EXPECT_FALSE(video.ReleaseChangeNotice());  // told once
  video.RequestFrame();
  EXPECT_TRUE(Readable(video));
  video.TakeChangeNotice();

  // Released, the next change after an arming wakes the reader again.
  video.ArmChangeNotice();
  video.SetCell(0, 2, 0x0743);
  EXPECT_TRUE(Readable(video));
}

// The terminal's way: arm, read what is there, sleep on the notice. A writer
// on another thread whose last change falls anywhere in that cycle is
// either in what was read or wakes the reader; the reader ends up seeing
// the last word written.
TEST(ChangeNotice, AReaderThatArmsBeforeReadingSeesTheLastChange) {
  constexpr std::uint16_t kLast = 2000;
  TextVideoRam video;
  ASSERT_TRUE(video.OpenChangeNotice());
  std::thread writer([&video] {
    for (std::uint16_t word = 1; word <= kLast; ++word) video.SetCell(0, 0, word);
  });
  std::uint16_t seen = 0;
  while (seen != kLast) {
    video.ArmChangeNotice();
    seen = video.Cell(0, 0);
    if (seen == kLast) break;
    // Generous: the writer finishes in well under a millisecond.
    ASSERT_TRUE(Readable(video, 20'000)) << "no notice after word " << seen;
    video.TakeChangeNotice();
  }
  writer.join();
  EXPECT_EQ(seen, kLast);
}

}  // namespace
