// Damaged drop files and bad settings: each gets a message that names the
// line and what is wrong with it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/drop_files/text_drop_file.h"

namespace {

using Edits = std::vector<std::pair<std::size_t, std::string>>;

// A good file of each format with the given lines (1-based) replaced.
std::string Edited(std::vector<std::string> lines, const Edits& edits, const char* end) {
  // Line numbers in the edits count from 1, as in the parser's messages, so line n sits at index n
  // - 1. The subscript is unchecked: n must lie between 1 and the number of lines.
  for (const auto& [n, text] : edits) lines[n - 1] = text;
  std::string out;
  // The last line gets a line end too, so a file of 11 lines holds 11 line feeds. FirstLines
  // counts on that.
  for (const std::string& l : lines) out += l + end;
  return out;
}

std::string Door32(const Edits& edits = {}) {
  return Edited({"2", "5", "38400", "Some BBS", "1", "Real Name", "Alias", "10", "30", "1", "1"}, edits, "\r\n");
}

std::string DoorSys(const Edits& edits = {}) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[9] = "Alias";
  lines[19] = "GR";
  return Edited(lines, edits, "\n");
}

std::string Dorinfo(const Edits& edits = {}) {
  return Edited({"BBS", "Sys", "Op", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "Lee", "Oslo", "1", "10", "30", "-1"},
                edits, "\n");
}

// Keeps the first n lines with their line ends. Searching for the line feed alone serves both CRLF
// and LF files. The file must hold at least n line feeds: a failed find returns npos, and npos + 1
// wraps to 0, which would start the count again from the top.
std::string FirstLines(const std::string& file, std::size_t n) {
  std::size_t end = 0;
  // Each pass moves end to the start of the next line. For "a\nb\n" and n = 1 the line feed is at
  // 1, end becomes 2 and "a\n" is returned.
  for (std::size_t i = 0; i < n; ++i) end = file.find('\n', end) + 1;
  return file.substr(0, end);
}

// Each row damages an otherwise good file and expects the complete message. The limit on minutes
// comes from keeping the time as 32-bit seconds: 2147483647 / 60 is 35791394 when truncated. The
// twenty-digit value must be reported as out of range, not as something other than a number. In
// quoted text a control byte becomes "?", and a long value is cut and ends in "...".
TEST(BadDropFiles, EachFaultIsNamedWithItsLine) {
  const struct {
    const char* what;
    TextDropFormat format;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty DOOR32.SYS", TextDropFormat::Door32Sys, "", "too few lines: 0, a DOOR32.SYS has at least 11"},
      {"short DOOR32.SYS", TextDropFormat::Door32Sys, FirstLines(Door32(), 10),
       "too few lines: 10, a DOOR32.SYS has at least 11"},
      {"words for minutes", TextDropFormat::Door32Sys, Door32({{9, "lots"}}),
       "line 9: \"lots\" is not a number (minutes left)"},
      {"number and more", TextDropFormat::Door32Sys, Door32({{2, "7x"}}), "line 2: \"7x\" is not a number (comm handle)"},
      {"empty number", TextDropFormat::Door32Sys, Door32({{5, ""}}),
       "line 5: \"\" is not a number (user record number)"},
      {"unknown comm type", TextDropFormat::Door32Sys, Door32({{1, "3"}}),
       "line 1: comm type: 0 local, 1 serial, 2 socket \"3\" is out of range (0 to 2)"},
      {"security above a byte", TextDropFormat::Door32Sys, Door32({{8, "256"}}),
       "line 8: security level \"256\" is out of range (0 to 255)"},
      {"minutes past the seconds counter", TextDropFormat::Door32Sys, Door32({{9, "99999999999999999999"}}),
       "line 9: minutes left \"99999999999999999999\" is out of range (-35791394 to 35791394)"},
      {"negative baud", TextDropFormat::Door32Sys, Door32({{3, "-1"}}),
       "line 3: baud rate \"-1\" is out of range (0 to 2147483647)"},
      {"short DOOR.SYS", TextDropFormat::DoorSys, FirstLines(DoorSys(), 19),
       "too few lines: 19, a DOOR.SYS has at least 20"},
      {"printer for a port", TextDropFormat::DoorSys, DoorSys({{1, "LPT1:"}}),
       "line 1: \"LPT1:\" is not a COM port (COM0 to COM255)"},
      {"no seconds, bad minutes", TextDropFormat::DoorSys, DoorSys({{18, ""}, {19, "soon"}}),
       "line 19: \"soon\" is not a number (minutes left)"},
      {"security", TextDropFormat::DoorSys, DoorSys({{15, "high"}}), "line 15: \"high\" is not a number (security level)"},
      {"page length", TextDropFormat::DoorSys, DoorSys({{21, "x"}}), "line 21: \"x\" is not a number (page length)"},
      {"short DORINFO", TextDropFormat::DorinfoDef, FirstLines(Dorinfo(), 11),
       "too few lines: 11, a DORINFOx.DEF has at least 12"},
      {"baud without a number", TextDropFormat::DorinfoDef, Dorinfo({{5, "BAUD,N,8,1"}}),
       "line 5: \"BAUD,N,8,1\" is not a number (baud rate)"},
      {"graphics", TextDropFormat::DorinfoDef, Dorinfo({{10, "ANSI"}}),
       "line 10: \"ANSI\" is not a number (graphics: 0 plain, 1 or 2 ANSI)"},
      {"no minutes", TextDropFormat::DorinfoDef, Dorinfo({{12, ""}}), "line 12: \"\" is not a number (minutes left)"},
      // A message goes to the sysop's terminal: no byte of the file may
      // reach it as a control.
      {"escape in a number", TextDropFormat::Door32Sys, Door32({{8, "\x1b]0;owned\x07"}}),
       "line 8: \"?]0;owned?\" is not a number (security level)"},
      {"long junk", TextDropFormat::Door32Sys, Door32({{10, std::string(40, '9') + "x"}}),
       "line 10: \"999999999999999999999999...\" is not a number (emulation: 0 ASCII, 1 ANSI and above)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole text is compared, not a part of it, so rewording a message or a field's
    // description in the parser means changing this table as well.
    EXPECT_EQ(ParseTextDropFile(c.format, c.bytes).error, c.error);
  }
}

// The control for the table above: if a base file had a fault of its own, a row could fail, or
// report a different line, for a reason that has nothing to do with its edit.
TEST(BadDropFiles, GoodFilesOfTheFixturesAbovePass) {
  // The faults above are the only thing wrong with their files.
  EXPECT_EQ(ParseDoor32Sys(Door32()).error, "");
  EXPECT_EQ(ParseDoorSys(DoorSys()).error, "");
  EXPECT_EQ(ParseDorinfoDef(Dorinfo()).error, "");
  // 12 lines are enough here and 20 for DOOR.SYS below, while the table refuses 11 and 19.
  // Together they fix each minimum from both sides.
  EXPECT_EQ(ParseDorinfoDef(FirstLines(Dorinfo(), 12)).error, "");
  EXPECT_EQ(ParseDoorSys(FirstLines(DoorSys(), 20)).error, "");
}

TEST(DropFileSetting, FormatFromTheNameOrForced) {
  const struct {
    const char* value;
    TextDropFormat format;
    const char* path;
  } cases[] = {
      {"/sbbs/node1/DOOR32.SYS", TextDropFormat::Door32Sys, "/sbbs/node1/DOOR32.SYS"},
      {"door32.sys", TextDropFormat::Door32Sys, "door32.sys"},
      {"/bbs/e/1/temp/Door.Sys", TextDropFormat::DoorSys, "/bbs/e/1/temp/Door.Sys"},
      {"/sbbs/node12/DORINFOC.DEF", TextDropFormat::DorinfoDef, "/sbbs/node12/DORINFOC.DEF"},
      {"dorinfo1.def", TextDropFormat::DorinfoDef, "dorinfo1.def"},
      {"DORINFO.DEF", TextDropFormat::DorinfoDef, "DORINFO.DEF"},
      {"door32:/tmp/call.txt", TextDropFormat::Door32Sys, "/tmp/call.txt"},
      {"doorsys:/tmp/door32.sys", TextDropFormat::DoorSys, "/tmp/door32.sys"},
      {"dorinfo:relative/x", TextDropFormat::DorinfoDef, "relative/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const TextDropSource source = ParseDropFileSetting(c.value);
    EXPECT_EQ(source.error, "");
    EXPECT_EQ(source.format, c.format);
    EXPECT_EQ(source.path, c.path);
  }
}

// The file name has to match as a whole, so a further ending or a trailing slash is refused. A
// missing name gets a message of its own, which repeats the forcing word if one was given.
TEST(DropFileSetting, NamesItCannotUseAreRefused) {
  const std::string unknown =
      "the format cannot be told from the name (door32.sys, door.sys, dorinfo*.def); "
      "name it door32:PATH, doorsys:PATH or dorinfo:PATH";
  const struct {
    const char* value;
    std::string error;
  } cases[] = {
      {"/x/foo.txt", unknown},
      {"/x/door32.sys.bak", unknown},
      {"/x/door32.sys/", unknown},
      {"DOOR32:/x/call", unknown},  // the forcing words are lower case
      {"", "no file named"},
      {"door32:", "no file named after door32:"},
      {"dorinfo:", "no file named after dorinfo:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Just the error is checked: callers have to look at it before they use the format or the
    // path.
    EXPECT_EQ(ParseDropFileSetting(c.value).error, c.error);
  }
}

}  // namespace
