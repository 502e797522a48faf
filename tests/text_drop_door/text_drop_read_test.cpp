// How much of a host's drop file the door's start reads: the whole of any
// real one, and no more than 64 KiB of one that is not (what lies past that
// is never seen by the parser).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "door/text_drop_start.h"
#include "tests/door_startup/startup_fixture.h"

namespace {

constexpr std::size_t kMostBytes = 64 * 1024;

class TextDropReadTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    unsetenv("SYSTEM");
    SetArguments({"1"});
  }
  void TearDown() override {
    unsetenv("DOOR_DROPFILE");
    StartupTest::TearDown();
  }
};

// A local DOOR32.SYS (comm type 0) whose alias line, the name the door
// shows, is `name`.
std::string Door32Sys(const std::string& name) {
  return "0\r\n0\r\n38400\r\nMystic 1.10 A38\r\n7\r\nDana Whitfield\r\n" + name + "\r\n50\r\n60\r\n1\r\n1\r\n";
}

TEST_F(TextDropReadTest, AtMost64KiBOfTheFileIsRead) {
  const std::string whole = Door32Sys("NightOwl");
  // The caller's alias padded so that the file ends `end` bytes past the
  // limit: 2 cuts the last line's CR LF, 3 the whole of its "1" CR LF.
  const auto padded = [](std::size_t end) {
    const std::string shape = Door32Sys("");
    return Door32Sys(std::string(kMostBytes - shape.size() + end, 'N'));
  };
  const std::string padName(30, 'N');  // the alias field keeps 30 characters
  const struct {
    const char* what;
    std::string bytes;
    std::string error;  // after "DOOR_DROPFILE=<path>: "; empty: the call is had
    std::string caller;  // the name the call is had under
  } rows[] = {
      {"empty", "", "too few lines: 0, a DOOR32.SYS has at least 11", ""},
      {"a real one", whole, "", "NightOwl"},
      {"a real one with 100 KiB after it", whole + std::string(100 * 1024, 'x') + "\r\n", "", "NightOwl"},
      {"ending at the limit", padded(0), "", padName},
      {"only its last line's end past the limit", padded(2), "", padName},
      {"its last line past the limit", padded(3), "too few lines: 10, a DOOR32.SYS has at least 11", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(dir.Write("node1/door32.sys", row.bytes));
    const std::string path = dir.Path("node1/door32.sys");
    setenv("DOOR_DROPFILE", path.c_str(), 1);
    const StartCall call = ReadTextDropCall();
    EXPECT_EQ(call.error, row.error.empty() ? "" : "DOOR_DROPFILE=" + path + ": " + row.error);
    if (row.error.empty()) {
      EXPECT_TRUE(call.local);
      EXPECT_EQ(TextDropDropFile().UserName().View(), row.caller);
    }
    EXPECT_EQ(dir.Read("node1/door32.sys"), row.bytes);
  }
}

}  // namespace
