#pragma once
// One remote call of the real door for the robustness tests: a sample BBS
// on node 1, the door listening on telnet (paced at 38400 baud when the
// list must take a while), a telnet caller, and what to look at after the
// end: the exit status, how long the end took, the drop file, the files
// left in the BBS directory and the sysop's terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>

#include "tests/robustness/door_run.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"

inline constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";
inline constexpr const char* kChatBanner = "This is Sysop, How can I help you?";
inline constexpr const char* kAltX = "\x1bx";
inline constexpr const char* kF1 = "\x1bOP";

// The moments of a call at which something happens to it.
enum class Moment { StartUp, Prompt, MidList, Chat, Drain };
const char* MomentName(Moment moment);
// A moment and the wait into it as a test's name ("mid_list_600ms"): a
// test's name takes no '-'.
std::string PointTestName(Moment moment, std::chrono::milliseconds wait);

class RemoteCall {
 public:
  // users: the size of the user file (a longer list takes longer on the
  // paced line).
  explicit RemoteCall(int users = 60, bool paced = true);

  // Everything up to `moment`; `wait` is spent inside it (the caller's
  // bytes of the list, for MidList), so that points differ. False (with a
  // note in Failure()) when the call did not get there.
  bool GoTo(Moment moment, std::chrono::milliseconds wait);

  DoorRun door;
  LineCaller caller;
  ScratchDir dir;

  // What the end left wrong, "" when nothing: the exit status is one of
  // `statuses`, the end came within `bound` of `since`, the drop file is
  // the original or its write-back, no file was added or removed in the
  // BBS directory, and (unless `terminalToo` is false) the sysop's
  // terminal is restored. After SIGKILL the list file may stay behind
  // (`listFileMayStay`): nothing runs to remove it, and the node's next
  // run writes it anew.
  // How long a run may take to end after a hang-up or a signal: a tick or
  // two and the shutdown's own work, with room for a slow machine.
  static constexpr std::chrono::milliseconds kEndBound{10000};

  std::string Leftovers(const std::set<int>& statuses, std::chrono::steady_clock::time_point since,
                        std::chrono::milliseconds bound, bool terminalToo = true, bool listFileMayStay = false);
  std::chrono::milliseconds EndTook() const { return endTook_; }
  const std::string& Failure() const { return failure_; }

 private:
  std::string dropBefore_;
  std::set<std::string> filesBefore_;
  std::string failure_;
  std::chrono::milliseconds endTook_{0};
};

// The seed of a soak run's random points (USERLIST_SOAK_SEED, else the
// time), printed with the figures so a bad point can be tried again.
unsigned SoakSeed();
