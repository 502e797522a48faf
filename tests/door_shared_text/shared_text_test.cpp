// The door's shared text-file driver under the platform's text files:
// appending with the end-of-file mark rule, opening with the file-open mode
// byte, and reading as the file display does.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/text_lines.h"
#include "door/door_state.h"
#include "door/shared_text.h"
#include "platform/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

// In a DOS open-mode byte the low three bits give the access (2 is read and write) and bits 4 to 6
// the sharing (4 is deny none), so 0x42 is 0x40 | 0x02.
constexpr std::uint8_t kDefaultMode = 0x02;
constexpr std::uint8_t kReadWriteDenyNone = 0x42;

class SharedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    ResetDoorState();
    // The mode byte is global rather than part of a TextFile, so each test starts from a known
    // value.
    SetFileMode(kDefaultMode);
  }
  // Some tests end with another mode set; without this it would carry over into whatever runs next
  // in the same process.
  void TearDown() override { SetFileMode(kDefaultMode); }

  // Appends `text` through the shared driver, with the file's own buffer or
  // one of `bufferSize` bytes.
  void Append(const std::string& name, const std::string& text, std::uint16_t bufferSize = 0) {
    TextFile file;
    ASSERT_EQ(AssignSharedText(file, dir.Path(name)), DosError::None);
    // Declared at function scope because the driver works in this memory until CloseText. With
    // size 0 the vector is empty and is not handed over at all.
    std::vector<std::uint8_t> buffer(bufferSize);
    if (bufferSize != 0) SetTextBuffer(file, buffer.data(), bufferSize);
    ASSERT_EQ(AppendText(file), DosError::None);
    ASSERT_EQ(WriteText(file, text), DosError::None);
    ASSERT_EQ(CloseText(file), DosError::None);
  }

  // Every line until the end of the file, read through a buffer of
  // `bufferSize` bytes (0: the file's own).
  std::vector<std::string> ReadAll(const std::string& name, std::uint16_t bufferSize = 0) {
    // Only assigned here, not opened. EXPECT is used because ASSERT can't leave a function that
    // returns a value.
    TextFile file;
    EXPECT_EQ(AssignSharedText(file, dir.Path(name)), DosError::None);
    return ReadAllLines(file, bufferSize);
  }

  ScratchDir dir;
};

TEST_F(SharedTextTest, AppendingToAMissingFileCreatesIt) {
  ASSERT_FALSE(dir.Exists("new.cap"));
  Append("new.cap", "first\r\n");
  EXPECT_EQ(dir.Read("new.cap"), "first\r\n");
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // with "+" appended
};

TEST_F(SharedTextTest, AppendReplacesTheLastMarkInTheFinal128Bytes) {
  const std::string a100(100, 'a');
  const std::string b200(200, 'b');
  const std::string c127(127, 'c');
  // With 127 bytes after it, the mark in "x\x1a" + c127 sits at offset 1 of 129, the first byte of
  // the last 128, and the file is cut there. One more byte makes 130, the scan starts at offset 2
  // and the mark stays as data. Literals such as "\x1a" "cd" are split because c and d would
  // otherwise be read as further hex digits.
  const AppendCase cases[] = {
      {"empty file", "", "+"},
      {"no mark", "abc", "abc+"},
      {"mark last", "abc\x1a", "abc+"},
      {"two marks, cut at the later", "ab\x1a" "cd\x1a" "ef", "ab\x1a" "cd+"},
      {"two marks, long file", b200 + "\x1a" + a100 + "\x1a" "tail", b200 + "\x1a" + a100 + "+"},
      {"mark only byte", "\x1a", "+"},
      {"mark is the first of the last 128", "x\x1a" + c127, "x+"},
      {"mark just before the last 128", "x\x1a" + std::string(128, 'c'), "x\x1a" + std::string(128, 'c') + "+"},
      {"mark far before the end", "\x1a" + b200, "\x1a" + b200 + "+"},
  };
  for (const AppendCase& c : cases) {
    ASSERT_TRUE(dir.Write("log.txt", c.before));
    Append("log.txt", "+");
    EXPECT_EQ(dir.Read("log.txt"), c.after) << c.name;
  }
}

TEST_F(SharedTextTest, AppendThroughASmallBufferStillWritesAtTheEnd) {
  // A buffer smaller than the scan must not leave the file pointer short of
  // the end, or the appended text would overwrite the file's tail.
  const std::string body(300, 'q');
  // All three sizes are below the 128 bytes scanned, 127 by just one, so the scan can't fit in a
  // single bufferful.
  for (std::uint16_t size : {1, 16, 127}) {
    ASSERT_TRUE(dir.Write("small.txt", body));
    Append("small.txt", "END", size);
    EXPECT_EQ(dir.Read("small.txt"), body + "END") << "buffer " << size;
  }
  ASSERT_TRUE(dir.Write("small.txt", body + "\x1a"));
  Append("small.txt", "END", 16);
  EXPECT_EQ(dir.Read("small.txt"), body + "END");
}

TEST_F(SharedTextTest, AppendWritesMoreThanOneBufferful) {
  ASSERT_TRUE(dir.Write("big.txt", "head\x1a"));
  std::string text;
  // Ten lines of 8 bytes and thirty of 9 make 350 bytes, which is also more than a 255-character
  // ShortString could carry.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  Append("big.txt", text);
  EXPECT_EQ(dir.Read("big.txt"), "head" + text);
}

TEST_F(SharedTextTest, OpenUsesTheFileModeByte) {
  ASSERT_TRUE(dir.Write("ro.txt", "read me\r\n"));
  // Permission bits don't bind root, so the AccessDenied cases need an ordinary user.
  ASSERT_EQ(chmod(dir.Path("ro.txt").c_str(), 0444), 0);

  struct ModeCase {
    std::uint8_t mode;
    DosError expected;
  };
  // Both refused modes ask for write access, which the read-only file denies although ResetText is
  // only going to read.
  const ModeCase cases[] = {
      {kReadWriteDenyNone, DosError::AccessDenied},
      {kDefaultMode, DosError::AccessDenied},
      {kReadDenyNone, DosError::None},
  };
  for (const ModeCase& c : cases) {
    SetFileMode(c.mode);
    TextFile file;
    ASSERT_EQ(AssignSharedText(file, dir.Path("ro.txt")), DosError::None);
    EXPECT_EQ(ResetText(file), c.expected) << "mode " << int(c.mode);
    if (c.expected == DosError::None) {
      ShortString line;
      EXPECT_EQ(ReadLine(file, line), DosError::None);
      EXPECT_EQ(line, "read me");
      EXPECT_EQ(CloseText(file), DosError::None);
    } else {
      // A failed open leaves nothing to close, hence no CloseText in this branch.
      EXPECT_EQ(file.mode, TextMode::Closed);
      EXPECT_EQ(file.handle, kNoHandle);
    }
  }
}

TEST_F(SharedTextTest, OpeningAMissingFileForReadingFails) {
  TextFile file;
  ASSERT_EQ(AssignSharedText(file, dir.Path("none.txt")), DosError::None);
  // Unlike AppendText, ResetText must not create the file.
  EXPECT_EQ(ResetText(file), DosError::FileNotFound);
  EXPECT_FALSE(dir.Exists("none.txt"));
}

struct ReadCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(SharedTextTest, ReadsLinesAsTheFileDisplaySeesThem) {
  // A lone LF doesn't end a line, so these 302 bytes are one line. It is cut at 255 characters
  // (150 a's, the LF, 104 b's) and the other 47 are dropped, not returned as a second line.
  const std::string lfOnly = std::string(150, 'a') + "\n" + std::string(150, 'b') + "\n";
  const ReadCase cases[] = {
      {"empty file", "", {}},
      {"first byte 26", "\x1a" "hidden\r\n", {}},
      {"lf-only line ends", lfOnly, {lfOnly.substr(0, 255)}},
      {"crlf lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"text after 26 unread", "one\r\ntwo\x1a" "three\r\n", {"one", "two"}},
  };
  // 10000 bytes hold any of these files whole; 0 keeps the file's own buffer.
  for (std::uint16_t bufferSize : {0, 10000}) {
    for (const ReadCase& c : cases) {
      ASSERT_TRUE(dir.Write("show.txt", c.content));
      EXPECT_EQ(ReadAll("show.txt", bufferSize), c.lines) << c.name << ", buffer " << bufferSize;
    }
  }
}

TEST_F(SharedTextTest, ReadingWorksUnderTheDenyNoneMode) {
  ASSERT_TRUE(dir.Write("show.txt", "shared\r\n"));
  SetFileMode(kReadWriteDenyNone);
  EXPECT_EQ(ReadAll("show.txt"), std::vector<std::string>{"shared"});
}

TEST_F(SharedTextTest, RewriteCreatesAndTruncates) {
  ASSERT_TRUE(dir.Write("out.txt", "old old old"));
  TextFile file;
  ASSERT_EQ(AssignSharedText(file, dir.Path("out.txt")), DosError::None);
  ASSERT_EQ(RewriteText(file), DosError::None);
  ASSERT_EQ(WriteTextLine(file, "new"), DosError::None);
  ASSERT_EQ(CloseText(file), DosError::None);
  // Without truncation the 5 new bytes would be followed by "ld old", the tail of the 11 old ones.
  EXPECT_EQ(dir.Read("out.txt"), "new\r\n");
  EXPECT_EQ(file.mode, TextMode::Closed);
  EXPECT_EQ(file.handle, kNoHandle);
}

TEST_F(SharedTextTest, NamesOver255CharactersAreRefused) {
  TextFile file;
  const std::string longest(255, 'n');
  EXPECT_EQ(AssignSharedText(file, longest), DosError::None);
  EXPECT_EQ(std::string(file.name), longest);

  TextFile refused;
  EXPECT_EQ(AssignSharedText(refused, std::string(256, 'n')), DosError::FileNotAssigned);
  // The refused name isn't shortened to fit: the file stays unassigned, so opening it reports the
  // same error.
  EXPECT_EQ(ResetText(refused), DosError::FileNotAssigned);
}

TEST_F(SharedTextTest, ReadingAClosedFileIsAnError) {
  ASSERT_TRUE(dir.Write("show.txt", "x\r\n"));
  TextFile file;
  ASSERT_EQ(AssignSharedText(file, dir.Path("show.txt")), DosError::None);
  ShortString line;
  // Assigned but never opened, which is a different error from not being assigned.
  EXPECT_EQ(ReadLine(file, line), DosError::FileNotOpen);
  ASSERT_EQ(ResetText(file), DosError::None);
  ASSERT_EQ(CloseText(file), DosError::None);
  // A second close is reported, not ignored.
  EXPECT_EQ(CloseText(file), DosError::FileNotOpen);
}

}  // namespace
