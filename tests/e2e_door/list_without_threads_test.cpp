// The list when the system starts no more threads once the door is at its
// prompt, as under an address-space limit with no room for another thread's
// stack: the user file is read without help, and the caller gets the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/door_on_socket.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";

struct Call {
  int status = -1;
  std::string caller;  // what the caller got
  std::string errors;  // the door's standard error
};

// A call on the door's standard streams with `arguments`, everybody listed.
// With `threadsAfterPrompt` at 0 or more, only that many threads start once
// the prompt is there.
Call ListEverybody(const ScratchDir& dir, const std::vector<std::string>& arguments, int threadsAfterPrompt) {
  std::map<std::string, std::string> environment;
  if (threadsAfterPrompt >= 0) {
    environment = {{"LD_PRELOAD", THREAD_START_FAILS_LIBRARY},
                   {"THREAD_START_FAILS_FROM", dir.Path("no-threads")},
                   {"THREAD_START_FAILS_AFTER", std::to_string(threadsAfterPrompt)},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  }
  LineCaller caller;
  Child door = DoorOnSocket(dir, environment, caller, arguments);
  Call call;
  if (caller.WaitFor(kPrompt, std::chrono::seconds(60))) {
    if (threadsAfterPrompt >= 0) dir.Write("no-threads", "");
    caller.Send("\r");
    caller.WaitForClose(std::chrono::seconds(60));
  }
  caller.Close();
  call.status = door.Wait(std::chrono::seconds(60));
  call.caller = caller.Data();
  call.errors = door.ErrorText();
  std::filesystem::remove(dir.Path("no-threads"));
  return call;
}

TEST(ListWithoutThreadsTest, TheCallerGetsTheSameListWhenReaderThreadsDoNotStart) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // User files of many pieces read ahead (1.5 MB of Users.Cnf).
  const ShellResult made = Bbsgen(dir.Root().string(), "--users 3000 --remote --drop door32 --users sbbs");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string dropFile = dir.Path("DOOR32.SYS");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int threadsAfterPrompt;
  } cases[] = {
      {"Users.Cnf, no reader", {"--dropfile", dropFile, "1"}, 0},
      // Read by several readers: those started stop again.
      {"user.tab, one reader of several",
       {"--dropfile", dropFile, "--users", "sbbs:" + dir.Path("data/user/user.tab"), "1"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Call usual = ListEverybody(dir, c.arguments, -1);
    ASSERT_EQ(usual.status, 0) << usual.errors;
    ASSERT_NE(usual.caller.find("<MbUp>/<MbDown>"), std::string::npos) << usual.caller;

    const Call without = ListEverybody(dir, c.arguments, c.threadsAfterPrompt);
    EXPECT_EQ(without.status, 0) << without.errors;
    // The same bytes (the whole list is too long to print when it differs).
    EXPECT_TRUE(without.caller == usual.caller)
        << without.caller.size() << " bytes against " << usual.caller.size() << "; the last of them: "
        << without.caller.substr(without.caller.size() - std::min<std::size_t>(without.caller.size(), 200));
    EXPECT_FALSE(dir.Exists("tmplst.1"));
  }
}

}  // namespace
