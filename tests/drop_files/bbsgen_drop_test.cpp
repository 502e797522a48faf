// bbsgen --drop writes each host's drop file, which the door's parsers read
// back as the caller bbsgen was told of.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/drop_files/text_drop_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

std::string Bbsgen(const ScratchDir& dir, const std::string& options) {
  return std::string(BBSGEN_BINARY) + " --dir " + dir.Root().string() + " --users 5 " + options;
}

TEST(BbsgenDrop, EachFormatReadsBackAsTheCaller) {
  const struct {
    const char* options;
    const char* file;
    const char* name;
    const char* location;
    int security;
    int seconds;
    bool ansi;
    int node;
    int baud;
    CallLine line;
    std::size_t lines;
  } cases[] = {
      {"--drop door32 --remote --node 3 --security 50 --seconds 3450 --baud 19200", "DOOR32.SYS", "Joe Caller", "",
       50, 57 * 60, true, 3, 19200, CallLine::StandardStreams, 11},
      {"--drop door32 --local --graphics ASC --name 'Ann Lee' --seconds 59", "DOOR32.SYS", "Ann Lee", "", 100, 0,
       false, 1, 38400, CallLine::Local, 11},
      {"--drop doorsys --remote --port 2 --node 7 --seconds 125 --user-info 'Oslo, NO' --page-length 40",
       "DOOR.SYS", "Joe Caller", "Oslo, NO", 100, 125, true, 7, 38400, CallLine::StandardStreams, 52},
      {"--drop doorsys --local --graphics ASC --seconds -30", "DOOR.SYS", "Joe Caller", "Springfield, USA", 100, -30,
       false, 1, 38400, CallLine::Local, 52},
      {"--drop dorinfo --remote --node 4 --name 'Mary Ann Smith' --security 0 --baud 2400", "DORINFO4.DEF",
       "Mary Ann Smith", "Springfield, USA", 0, 3600, true, 0, 2400, CallLine::StandardStreams, 13},
      {"--drop dorinfo --local --name Zed", "DORINFO1.DEF", "Zed", "Springfield, USA", 100, 3600, true, 0, 38400,
       CallLine::Local, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const ShellResult run = Shell(Bbsgen(dir, c.options));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string path = dir.Path(c.file);
    EXPECT_NE(run.output.find("export DOOR_DROPFILE='" + path + "'\n"), std::string::npos) << run.output;
    // Today's files are still written beside it.
    EXPECT_NE(run.output.find("export SYSTEM="), std::string::npos);
    EXPECT_TRUE(dir.Exists("USERS.DAT"));

    const std::string bytes = dir.Read(c.file);
    std::size_t crlf = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++crlf;
    EXPECT_EQ(crlf, c.lines);
    EXPECT_EQ(bytes.size() - bytes.rfind("\r\n"), 2u);  // ends in a line end

    const TextDropSource source = ParseDropFileSetting(path);
    ASSERT_EQ(source.error, "");
    const TextDropResult parsed = ParseTextDropFile(source.format, bytes);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(CallerName(parsed.call), c.name);
    EXPECT_EQ(parsed.call.location, c.location);
    EXPECT_EQ(parsed.call.securityLevel, c.security);
    EXPECT_EQ(parsed.call.secondsLeft, c.seconds);
    EXPECT_EQ(parsed.call.ansi, c.ansi);
    EXPECT_EQ(parsed.call.node, c.node);
    EXPECT_EQ(parsed.call.baud, c.baud);
    EXPECT_EQ(ChooseCallLine(parsed.call).line, c.line);
  }
}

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
    const ShellResult run = Shell(Bbsgen(dir, c.options));
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Root()));  // not half a sample BBS
  }
}

}  // namespace
