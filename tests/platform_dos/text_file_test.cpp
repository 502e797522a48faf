// Buffered text files: line reading, writing, appending and replaceable
// device functions.

#include <string>
#include <vector>

#include "tests/support/text_lines.h"
#include "dos_fixture.h"

namespace {

// Checks text files from assignment to close, reading and writing through buffers of many sizes.
// AssignText names the file, an optional SetTextBuffer comes next, then ResetText, RewriteText or
// AppendText opens it for input or output, and CloseText ends it. The expected errors tell apart a
// file never assigned, one not open and one open in the wrong direction. MemoryDevice stands in
// for a host file by replacing the functions that TextFile calls to open, move its buffer and
// close.
class TextFileTest : public DosDriveTest {
 protected:
  // Every line the file gives until its end, read through a buffer of
  // `bufferSize` bytes (0: the file's own 128).
  std::vector<std::string> ReadAll(const std::string& dosName, std::uint16_t bufferSize) {
    TextFile file;
    EXPECT_EQ(AssignText(file, dosName), DosError::None);
    return ReadAllLines(file, bufferSize);
  }
};

// lines holds what ReadLine should give up to the end of the file, without line ends; name only
// labels a failure.
struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(TextFileTest, LinesEndAtCrAndTheFileAtByte26) {
  const std::string x300(300, 'x');
  // CR ends a line and one LF right after it is skipped; any other LF is text, so "ab\r\n\ncd"
  // gives "ab" and "\ncd". A line keeps 255 characters and drops the rest up to its CR, but a byte
  // 26 in the dropped part still ends the file. The literals are split after "\x1a" because a
  // following a to f would be read as more hex digits.
  const LineCase cases[] = {
      {"crlf", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"cr only", "ab\rcd", {"ab", "cd"}},
      {"lf is text", "ab\ncd\nef", {"ab\ncd\nef"}},
      {"one lf skipped", "ab\r\n\ncd\r\n", {"ab", "\ncd"}},
      {"empty lines", "ab\r\r\n\r\ncd", {"ab", "", "", "cd"}},
      {"empty file", "", {}},
      {"26 first", "\x1a" "ab\r\n", {}},
      {"26 ends", "ab\r\ncd\x1a" "ef\r\ngh\r\n", {"ab", "cd"}},
      {"26 after crlf", "ab\r\n\x1a\r\n", {"ab"}},
      {"long line cut", x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"26 past the cut", x300 + "\x1a" "ab\r\n", {std::string(255, 'x')}},
      {"long lf-only", std::string(200, 'a') + "\n" + std::string(200, 'b'), {std::string(200, 'a') + "\n" + std::string(54, 'b')}},
  };
  // With a buffer of one byte, a CR and its LF arrive in separate fills, so the skipping of the LF
  // has to carry over from one fill to the next. 10000 holds each of these files whole.
  for (std::uint16_t bufferSize : {0, 1, 2, 3, 7, 10000}) {
    for (const LineCase& c : cases) {
      Put("SHOW.TXT", c.content);
      EXPECT_EQ(ReadAll("C:\\show.txt", bufferSize), c.lines) << c.name << ", buffer " << bufferSize;
    }
  }
}

TEST_F(TextFileTest, ReadingStopsForGoodAtByte26) {
  Put("A.TXT", "one\x1atwo\r\n");
  TextFile file;
  ASSERT_EQ(AssignText(file, "C:\\A.TXT"), DosError::None);
  ASSERT_EQ(ResetText(file), DosError::None);
  ShortString line;
  ASSERT_EQ(ReadLine(file, line), DosError::None);
  EXPECT_EQ(line, "one");
  // Asked more than once, as the mark must not be stepped over: "two" never appears. Reading past
  // the end is no error and gives an empty line.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(TextEof(file));
    ASSERT_EQ(ReadLine(file, line), DosError::None);
    EXPECT_EQ(line, "");
  }
  EXPECT_EQ(CloseText(file), DosError::None);
}

TEST_F(TextFileTest, WrittenTextReachesTheFileThroughAnyBuffer) {
  std::string text;
  // 400 characters exceed both the file's own buffer of 128 and the 255 of a DOS string, so the
  // text has to go out in several pieces.
  for (int i = 0; i < 400; ++i) text += static_cast<char>('A' + i % 26);
  for (std::uint16_t bufferSize : {0, 1, 5, 128, 10000}) {
    TextFile file;
    ASSERT_EQ(AssignText(file, "C:\\OUT.TXT"), DosError::None);
    // The file is given only a pointer to this memory, so the vector has to live until CloseText.
    // For size 0 no buffer is set and the file keeps its own.
    std::vector<std::uint8_t> buffer(bufferSize);
    if (bufferSize != 0) SetTextBuffer(file, buffer.data(), bufferSize);
    ASSERT_EQ(RewriteText(file), DosError::None);
    ASSERT_EQ(WriteText(file, text), DosError::None);
    ASSERT_EQ(WriteTextLine(file, "end"), DosError::None);
    ASSERT_EQ(CloseText(file), DosError::None);
    EXPECT_EQ(Get("OUT.TXT"), text + "end\r\n") << "buffer " << bufferSize;
  }
}

// A block longer than any DOS write (64 KB) lands whole, after the text
// that waited in the buffer and before what follows it.
TEST_F(TextFileTest, ABlockFollowsTheWaitingTextWhole) {
  // 200000 bytes need at least four writes of up to 65535. The letters repeat every 23, which does
  // not divide that size, so a piece lost or written twice would break the pattern.
  std::string block;
  for (int i = 0; i < 200000; ++i) block += static_cast<char>('a' + i % 23);
  TextFile file;
  ASSERT_EQ(AssignText(file, "C:\\BIG.TXT"), DosError::None);
  ASSERT_EQ(RewriteText(file), DosError::None);
  ASSERT_EQ(WriteText(file, "head "), DosError::None);
  ASSERT_EQ(WriteTextBlock(file, block), DosError::None);
  EXPECT_EQ(Get("BIG.TXT"), "head " + block) << "written at once, not left in the buffer";
  // An empty block must change nothing. At the DOS level a write of no bytes cuts the file at the
  // position.
  ASSERT_EQ(WriteTextBlock(file, ""), DosError::None);
  ASSERT_EQ(WriteTextLine(file, " end"), DosError::None);
  ASSERT_EQ(CloseText(file), DosError::None);
  EXPECT_EQ(Get("BIG.TXT"), "head " + block + " end\r\n");

  TextFile input;
  ASSERT_EQ(AssignText(input, "C:\\BIG.TXT"), DosError::None);
  ASSERT_EQ(ResetText(input), DosError::None);
  // The same call gives two errors: open for input is the wrong direction, closed is not open at
  // all.
  EXPECT_EQ(WriteTextBlock(input, block), DosError::FileNotOpenForOutput);
  EXPECT_EQ(CloseText(input), DosError::None);
  EXPECT_EQ(WriteTextBlock(input, block), DosError::FileNotOpen);
}

TEST_F(TextFileTest, FlushWritesWaitingOutput) {
  TextFile file;
  ASSERT_EQ(AssignText(file, "C:\\CAP.TXT"), DosError::None);
  ASSERT_EQ(RewriteText(file), DosError::None);
  ASSERT_EQ(WriteText(file, "so far"), DosError::None);
  ASSERT_EQ(FlushText(file), DosError::None);
  EXPECT_EQ(Get("CAP.TXT"), "so far");
  ASSERT_EQ(CloseText(file), DosError::None);
  // Checked again after the close, which must not write the flushed text a second time.
  EXPECT_EQ(Get("CAP.TXT"), "so far");
}

// before is ignored when exists is false; after is the whole file once the line "XY" has been
// appended and the file closed.
struct AppendCase {
  const char* name;
  bool exists;
  std::string before;
  std::string after;
};

TEST_F(TextFileTest, AppendCreatesOrAddsAfterTheLastMark) {
  const std::string plain200(200, 'p');
  // 200 bytes with the mark at offset 10. The last 128 bytes start at offset 72, so this mark is
  // not found and the line goes after the end.
  const std::string earlyMark = std::string(10, 'a') + "\x1a" + std::string(189, 'b');
  // The new text starts where the last mark within the final 128 bytes stood: in "two marks" the
  // first stays as content and the second, with the "c" after it, gives way to "XY". In the last
  // case the file has 203 bytes, the search starts at 75 and finds the mark at 200.
  const AppendCase cases[] = {
      {"missing", false, "", "XY\r\n"},
      {"empty", true, "", "XY\r\n"},
      {"no mark", true, "abc\r\n", "abc\r\nXY\r\n"},
      {"mark at end", true, "abc\r\n\x1a", "abc\r\nXY\r\n"},
      {"two marks", true, "a\x1a" "b\x1a" "c", "a\x1a" "bXY\r\n"},
      {"long, no mark", true, plain200, plain200 + "XY\r\n"},
      {"mark before the last 128", true, earlyMark, earlyMark + "XY\r\n"},
      {"mark inside the last 128", true, plain200 + "\x1a" + "zz", plain200 + "XY\r\n"},
  };
  for (const AppendCase& c : cases) {
    // Clears what the case before left, so that "missing" really is missing; remove does not mind
    // if there is nothing to delete.
    std::filesystem::remove(Host("KVCAP1.CAP"));
    if (c.exists) Put("KVCAP1.CAP", c.before);
    TextFile file;
    // A missing file is created as named, an existing one found in any case.
    ASSERT_EQ(AssignText(file, c.exists ? "C:\\kvcap1.cap" : "C:\\KVCAP1.CAP"), DosError::None);
    ASSERT_EQ(AppendText(file), DosError::None) << c.name;
    ASSERT_EQ(WriteTextLine(file, "XY"), DosError::None) << c.name;
    ASSERT_EQ(CloseText(file), DosError::None) << c.name;
    EXPECT_EQ(Get("KVCAP1.CAP"), c.after) << c.name;
  }
  TextFile file;
  ASSERT_EQ(AssignText(file, "C:\\NODIR\\KVCAP1.CAP"), DosError::None);
  // Appending makes a missing file but not a missing directory.
  EXPECT_EQ(AppendText(file), DosError::PathNotFound);
}

// A DOS name is a string: whatever length it has up to its 255 characters
// names a file that is created, written and read back.
TEST_F(TextFileTest, NamesUpToAWholeStringAreAssignedAndOpen) {
  for (const std::size_t length : {std::size_t{79}, std::size_t{80}, std::size_t{200}, std::size_t{255}}) {
    // "C:\" and directories of 40 characters, then a file name that makes
    // up the length.
    std::string name = "C:";
    std::string hostDir;
    // A directory adds 41 characters with its backslash. One is added only while more than 49
    // remain, which leaves room for a backslash and a file name of at least 8. For length 79, one
    // directory brings the name to 43, the backslash to 44, and 35 letters F fill it up.
    while (length - name.size() > 41 + 8) {
      // The last letter depends on the length so far, so the levels differ: size 2 gives C, size
      // 43 gives R.
      const std::string component = std::string(39, 'D') + static_cast<char>('A' + name.size() % 26);
      name += "\\" + component;
      hostDir += (hostDir.empty() ? "" : "/") + component;
    }
    // The directories must be there first, since opening a file for writing creates only the file.
    MakeDir(hostDir);
    name += "\\";
    name += std::string(length - name.size(), 'F');
    ASSERT_EQ(name.size(), length);
    SCOPED_TRACE(length);

    TextFile file;
    ASSERT_EQ(AssignText(file, name), DosError::None);
    ASSERT_EQ(RewriteText(file), DosError::None);
    ASSERT_EQ(WriteTextLine(file, "written"), DosError::None);
    ASSERT_EQ(CloseText(file), DosError::None);
    EXPECT_EQ(Get(hostDir + "/" + name.substr(name.rfind('\\') + 1)), "written\r\n");
    EXPECT_EQ(ReadAll(name, 0), std::vector<std::string>{"written"});
  }
  TextFile never;
  // 3 + 253 is 256 characters, one more than a DOS string holds. The name is refused rather than
  // cut, and the variable stays unassigned, as the reset shows.
  EXPECT_EQ(AssignText(never, "C:\\" + std::string(253, 'N')), DosError::FileNotAssigned);
  EXPECT_EQ(ResetText(never), DosError::FileNotAssigned);
}

TEST_F(TextFileTest, WrongModesAndMissingFilesGiveTheirErrors) {
  Put("IN.TXT", "line\r\n");
  MakeReadOnly("IN.TXT");
  TextFile file;
  ASSERT_EQ(AssignText(file, "C:\\IN.TXT"), DosError::None);
  ShortString line;
  // Assigned is not yet open: reading and closing both fail until a reset or rewrite succeeds.
  EXPECT_EQ(ReadLine(file, line), DosError::FileNotOpen);
  EXPECT_EQ(CloseText(file), DosError::FileNotOpen);
  ASSERT_EQ(ResetText(file), DosError::None);  // reading needs no write access
  EXPECT_EQ(WriteText(file, "x"), DosError::FileNotOpenForOutput);
  EXPECT_EQ(CloseText(file), DosError::None);
  // The refused rewrite leaves the file closed, so the read below finds nothing open.
  EXPECT_EQ(RewriteText(file), DosError::AccessDenied);
  EXPECT_EQ(ReadLine(file, line), DosError::FileNotOpen);

  TextFile missing;
  ASSERT_EQ(AssignText(missing, "C:\\NONE.TXT"), DosError::None);
  EXPECT_EQ(ResetText(missing), DosError::FileNotFound);
  // The name survives the failed reset, so the same variable can go on to create the file.
  ASSERT_EQ(RewriteText(missing), DosError::None);
  EXPECT_EQ(ReadLine(missing, line), DosError::FileNotOpenForInput);
  EXPECT_EQ(CloseText(missing), DosError::None);
  EXPECT_TRUE(HostExists("NONE.TXT"));
}

// A device that keeps what is written in memory, as a replaced driver would.
struct MemoryDevice {
  // The device functions receive nothing but the TextFile, so what they record is kept in statics.
  // These outlast a test and have to be cleared before use.
  static inline std::string written;
  static inline int writeOuts = 0;
  static inline bool closed = false;

  // The open function fills in the other functions and sets the mode itself. No flush function is
  // given, and the test expects text to wait until the buffer is full.
  static DosError Open(TextFile& file) {
    file.inOutFunction = WriteOut;
    file.flushFunction = nullptr;
    file.closeFunction = Close;
    file.mode = TextMode::Output;
    return DosError::None;
  }
  static DosError WriteOut(TextFile& file) {
    ++writeOuts;
    written.append(reinterpret_cast<const char*>(file.buffer), file.bufferPos);
    // Marks the buffer as empty again; without this the same bytes would be handed over once more.
    file.bufferPos = 0;
    return DosError::None;
  }
  // Takes no text from the buffer, so CloseText must have called WriteOut for the rest before it
  // gets here.
  static DosError Close(TextFile& file) {
    closed = true;
    file.mode = TextMode::Closed;
    return DosError::None;
  }
};

TEST_F(TextFileTest, ReplacedDeviceFunctionsGetTheBufferWhenFullAndAtClose) {
  TextFile file;
  ASSERT_EQ(AssignText(file, "DEVICE"), DosError::None);
  // Goes in between the assignment and RewriteText, which calls it in place of opening a host
  // file.
  file.openFunction = MemoryDevice::Open;
  MemoryDevice::written.clear();
  MemoryDevice::writeOuts = 0;
  MemoryDevice::closed = false;
  ASSERT_EQ(RewriteText(file), DosError::None);
  std::string text(300, 'd');
  ASSERT_EQ(WriteText(file, text), DosError::None);
  // The buffer holds 128: of 300 characters two full buffers go out and 44 wait. The block of 300
  // makes that 344, so two more go out and 88 are left for the close.
  EXPECT_EQ(MemoryDevice::written, std::string(256, 'd'));
  EXPECT_EQ(MemoryDevice::writeOuts, 2);
  // A block as well: the device still gets it a buffer at a time.
  MemoryDevice::writeOuts = 0;
  ASSERT_EQ(WriteTextBlock(file, std::string(300, 'b')), DosError::None);
  EXPECT_EQ(MemoryDevice::writeOuts, 2);
  text += std::string(300, 'b');
  ASSERT_EQ(CloseText(file), DosError::None);
  EXPECT_EQ(MemoryDevice::written, text);
  EXPECT_TRUE(MemoryDevice::closed);
  EXPECT_FALSE(HostExists("DEVICE"));
}

}  // namespace
