// The list when the system starts no more threads once the door is at its
// prompt, as under an address-space limit with no room for another thread's
// stack: the user file is read without help, and the caller gets the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// A call on the door's standard streams, everybody listed; with
// `noThreadsFrom`, no thread starts once the prompt is there.
Call ListEverybody(const ScratchDir& dir, const std::string& noThreadsFrom) {
  std::map<std::string, std::string> environment;
  if (!noThreadsFrom.empty()) {
    environment = {{"LD_PRELOAD", THREAD_START_FAILS_LIBRARY},
                   {"THREAD_START_FAILS_FROM", noThreadsFrom},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  }
  LineCaller caller;
  Child door = DoorOnSocket(dir, environment, caller, {"--dropfile", dir.Path("DOOR32.SYS"), "1"});
  Call call;
  if (caller.WaitFor(kPrompt, std::chrono::seconds(60))) {
    if (!noThreadsFrom.empty()) dir.Write("no-threads", "");
    caller.Send("\r");
    caller.WaitForClose(std::chrono::seconds(60));
  }
  caller.Close();
  call.status = door.Wait(std::chrono::seconds(60));
  call.caller = caller.Data();
  call.errors = door.ErrorText();
  return call;
}

TEST(ListWithoutThreadsTest, TheCallerGetsTheSameListWhenNoReaderThreadStarts) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // A Users.Cnf of many pieces read ahead (1.5 MB).
  const ShellResult made = Bbsgen(dir.Root().string(), "--users 3000 --remote --drop door32");
  ASSERT_EQ(made.status, 0) << made.output;

  const Call usual = ListEverybody(dir, "");
  ASSERT_EQ(usual.status, 0) << usual.errors;
  ASSERT_NE(usual.caller.find("<MbUp>/<MbDown>"), std::string::npos) << usual.caller;

  const Call without = ListEverybody(dir, dir.Path("no-threads"));
  EXPECT_EQ(without.status, 0) << without.errors;
  // The same bytes (the whole list is too long to print when it differs).
  EXPECT_TRUE(without.caller == usual.caller)
      << without.caller.size() << " bytes against " << usual.caller.size() << "; the last of them: "
      << without.caller.substr(without.caller.size() - std::min<std::size_t>(without.caller.size(), 200));
  EXPECT_FALSE(dir.Exists("tmplst.1"));
}

}  // namespace
