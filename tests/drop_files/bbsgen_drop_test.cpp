// bbsgen --drop writes each host's drop file, which the door's parsers read
// back as the caller bbsgen was told of.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/drop_files/text_drop_file.h"
#include "tests/drop_files/expected_call.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

// The options end up on a shell command line, as the quotes and the $(printf ...) in the tables
// show, so each row must be valid shell text. The sample BBS is written into the scratch directory
// itself.
ShellResult SampleBbs(const ScratchDir& dir, const std::string& options) {
  return Bbsgen(dir.Root().string(), "--users 5 " + options);
}

// Options a row leaves out show bbsgen's defaults, such as security 100 and 3600 seconds.
// DOOR32.SYS and DORINFO carry whole minutes, so 3450 seconds read back as 57 * 60 = 3420 and 59
// as 0, while DOOR.SYS keeps 125 and -30 exactly. For DORINFO the node appears in the file name
// alone, and the parsed call has node 0.
TEST(BbsgenDrop, EachFormatReadsBackAsTheCaller) {
  const struct {
    const char* options;
    const char* file;
    std::size_t lines;
    ExpectedCall call;
  } cases[] = {
      {"--drop door32 --remote --node 3 --security 50 --seconds 3450 --baud 19200", "DOOR32.SYS", 11,
       {"Joe Caller", "", 50, 57 * 60, true, 3, 19200, CallLine::StandardStreams}},
      {"--drop door32 --local --graphics ASC --name 'Ann Lee' --seconds 59", "DOOR32.SYS", 11,
       {"Ann Lee", "", 100, 0, false, 1, 38400, CallLine::Local}},
      {"--drop doorsys --remote --port 2 --node 7 --seconds 125 --user-info 'Oslo, NO' --page-length 40",
       "DOOR.SYS", 52, {"Joe Caller", "Oslo, NO", 100, 125, true, 7, 38400, CallLine::StandardStreams}},
      {"--drop doorsys --local --graphics ASC --seconds -30", "DOOR.SYS", 52,
       {"Joe Caller", "Springfield, USA", 100, -30, false, 1, 38400, CallLine::Local}},
      {"--drop dorinfo --remote --node 4 --name 'Mary Ann Smith' --security 0 --baud 2400", "DORINFO4.DEF", 13,
       {"Mary Ann Smith", "Springfield, USA", 0, 3600, true, 0, 2400, CallLine::StandardStreams}},
      {"--drop dorinfo --local --name Zed", "DORINFO1.DEF", 13,
       {"Zed", "Springfield, USA", 100, 3600, true, 0, 38400, CallLine::Local}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const ShellResult run = SampleBbs(dir, c.options);
    // Nothing below makes sense without the file, so a failed run ends the test here, with the
    // remaining rows untried.
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string path = dir.Path(c.file);
    EXPECT_NE(run.output.find("export DOOR_DROPFILE='" + path + "'\n"), std::string::npos) << run.output;
    // Today's files are still written beside it.
    EXPECT_NE(run.output.find("export SYSTEM="), std::string::npos);
    EXPECT_TRUE(dir.Exists("USERS.DAT"));

    const std::string bytes = dir.Read(c.file);
    std::size_t crlf = 0;
    // Steps over both bytes of each match. A bare line feed is not counted, so a line written
    // without its carriage return makes the count fall short.
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++crlf;
    EXPECT_EQ(crlf, c.lines);
    EXPECT_EQ(bytes.size() - bytes.rfind("\r\n"), 2u);  // ends in a line end

    // The format is worked out from the name bbsgen chose, so this also proves that the door
    // recognises that name.
    const TextDropSource source = ParseDropFileSetting(path);
    ASSERT_EQ(source.error, "");
    const TextDropResult parsed = ParseTextDropFile(source.format, bytes);
    ExpectCall(c.call, parsed);
  }
}

// A line break inside a value would push every later line of the drop file down by one, so it is
// refused with status 1; an unknown format gives status 2. The shell's printf makes the real
// break, hence the doubled backslashes. A lone carriage return counts as a break too.
TEST(BbsgenDrop, RefusesWhatItCannotWrite) {
  const struct {
    const char* options;
    int status;
    const char* message;
  } cases[] = {
      {"--drop door64", 2, "bbsgen: bad value for --drop: door64"},
      {"--drop doorsys --name \"$(printf 'Ann\\nLee')\"", 1, "bbsgen: --name holds a line break"},
      {"--drop dorinfo --user-info \"$(printf 'Oslo\\r')x\"", 1, "bbsgen: --user-info holds a line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const ShellResult run = SampleBbs(dir, c.options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Root()));  // not half a sample BBS
  }
}

}  // namespace
