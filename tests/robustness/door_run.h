#pragma once
// The real door as a BBS runs it, for the robustness tests: node files
// made by bbsgen, the sysop's terminal a pty of the test's own (what the
// door writes to it is kept; keys are written to it as a terminal sends
// them), the caller on a listening telnet line the test calls, and the
// door's process itself to signal, to measure and to wait for.
//
// Soak mode (USERLIST_SOAK=1 in the environment, as scripts/soak sets it)
// makes the tests' loops as long as the brief for a soak run asks; the
// quick mode of the ordinary suite runs each case a few times.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/vt_screen.h"

bool SoakMode();
// One line of figures for the soak run's report (printed, and appended to
// the file USERLIST_SOAK_REPORT names, if any).
void SoakReport(const std::string& line);

// A sample BBS in a directory: bbsgen's files for the nodes asked for.
struct SampleBbs {
  // Runs bbsgen for `node` with `options` into `dir`; false on failure
  // (with bbsgen's output in `error`).
  static bool Make(const std::string& dir, int node, const std::string& options, std::string& error);
};

// The names of the files in a directory.
std::set<std::string> FilesIn(const std::string& dir);

// What a drop file written back may differ in from the original: the
// seconds left, the carrier-lost and chatted flags. Empty when `after` is
// the original or such a write-back; else what is wrong.
std::string DropFileDamage(const std::string& before, const std::string& after);

class DoorRun {
 public:
  DoorRun() = default;
  ~DoorRun();
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  // Starts `userlist <node> 1` in `dir` (SYSTEM=dir) with `environment`
  // added, on a new pty of 80x25 as its controlling terminal.
  bool Start(const std::string& dir, int node, const std::map<std::string, std::string>& environment);

  pid_t Pid() const { return child_ ? child_->Pid() : -1; }
  // The TCP port the door listens on for its caller, once it does; -1
  // after the timeout.
  int ListeningPort(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Keys as the sysop's terminal sends them ("\x1bx" is Alt-X).
  bool SysopTypes(std::string_view bytes);
  // Everything the door wrote to the sysop's terminal so far.
  std::string SysopOutput();
  // The sysop's screen as the terminal shows it now, rows joined by '\n'.
  std::string SysopScreen();
  // Until the sysop's screen shows `text`, or the bytes sent to it hold it
  // (escape sequences and all). The screen is what counts for text: a
  // frame drawn in the middle of a write and mended by the next one never
  // holds the text as one run of bytes.
  bool SysopSees(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  bool Signal(int signal);
  // Resident memory in kB, -1 once the process is gone.
  long ResidentKb();
  // The exit status, 128 + the signal for a death by signal, -1 when it
  // has not ended within the timeout.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // After the end: the terminal's modes are back as they were before the
  // door started, and its screen is the normal one with the cursor shown.
  // Empty when so, else what is wrong.
  std::string TerminalDamage();

 private:
  void ReadTerminal();
  // Until the reader has kept everything the pty holds (after the end).
  void DrainOutput();

  std::optional<Child> child_;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  std::thread reader_;
  std::atomic<bool> readerStop_{false};
  std::mutex mutex_;
  std::string output_;
  VtScreen screen_{80, 25};
  int status_ = -1;
};
