// The options before the door's arguments: what they set, what the door is
// left with as its arguments, and the command lines that are refused.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/program_options.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Row {
  std::vector<std::string> line;  // after the program's name
  std::vector<std::string> arguments;
  Settings settings;
  std::string error;
};

ProgramOptions Read(const std::vector<std::string>& line, std::vector<std::string>& storage) {
  storage = {"userlist"};
  storage.insert(storage.end(), line.begin(), line.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ReadProgramOptions(static_cast<int>(storage.size()), argv.data());
}

TEST(ProgramOptions, OptionsComeFirstAndLeaveTheDoorsArgumentsAsTyped) {
  const Row rows[] = {
      {{"1"}, {"1"}, {}, ""},
      {{" 01", "1"}, {" 01", "1"}, {}, ""},
      {{"--dropfile", "/bbs/node3/door32.sys", "3"}, {"3"}, {{"DOOR_DROPFILE", "/bbs/node3/door32.sys"}}, ""},
      {{"--users=sbbs:/sbbs/data/user/user.tab", "--dropfile=door.sys", "2", "1"},
       {"2", "1"},
       {{"DOOR_USERS", "sbbs:/sbbs/data/user/user.tab"}, {"DOOR_DROPFILE", "door.sys"}},
       ""},
      // A value may hold '=' and begin with a dash.
      {{"--dropfile", "--odd=name", "1"}, {"1"}, {{"DOOR_DROPFILE", "--odd=name"}}, ""},
      // Options end at the first argument that is not one, and at "--".
      {{"1", "--users", "cnf:x"}, {"1", "--users", "cnf:x"}, {}, ""},
      {{"--", "--users"}, {"--users"}, {}, ""},
      // What the door refuses itself stays the door's to refuse.
      {{"-1"}, {"-1"}, {}, ""},
      {{"-"}, {"-"}, {}, ""},
      {{}, {}, {}, ""},
      {{"--colour", "1"}, {}, {}, "unknown option --colour"},
      {{"--colour=red", "1"}, {}, {}, "unknown option --colour"},
      {{"--dropfile"}, {}, {}, "--dropfile needs a value"},
      {{"--users=", "1"}, {}, {}, "--users needs a value"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& word : row.line) shown += "[" + word + "]";
    SCOPED_TRACE(shown);
    std::vector<std::string> storage;
    const ProgramOptions options = Read(row.line, storage);
    EXPECT_EQ(options.error, row.error);
    if (!row.error.empty()) continue;
    ASSERT_FALSE(options.arguments.empty());
    EXPECT_STREQ(options.arguments[0], "userlist");
    std::vector<std::string> arguments(options.arguments.begin() + 1, options.arguments.end());
    EXPECT_EQ(arguments, row.arguments);
    EXPECT_EQ(options.settings, row.settings);
  }
}

}  // namespace
