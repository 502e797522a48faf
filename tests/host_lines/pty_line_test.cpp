// pty:PATH: the door's own pseudo-terminal linked at PATH, answered when a
// program opens it; carrier until that program closes it.

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/socket_call.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

// The parse result is used without a check, so `path` must make a good value. A comma in it would
// begin an option.
std::unique_ptr<CallerLine> OpenPty(const std::string& path, std::string& error) {
  return OpenLine(ParseLineSpec("pty:" + path, 0).setting, error);
}

// Reads the link itself without following it. A missing path or one that is no link gives an empty
// string, so a comparison fails instead of an exception ending the test.
std::string LinkTarget(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::read_symlink(path, ignored).string();
}

// lstat() also finds a link whose target is gone. With stat() a link left behind after its pty
// closed would look as if it had been removed.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

TEST(PtyLine, TheCallBeginsWhenAProgramOpensThePath) {
  ScratchDir dir;
  const std::string path = dir.Path("node1");
  std::string error;
  auto line = OpenPty(path, error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->CallerPlace(), path);
  EXPECT_EQ(LinkTarget(path).rfind("/dev/pts/", 0), 0u) << LinkTarget(path);

  // WaitForCaller blocks, so it runs on a thread of its own while this one plays the caller. It
  // has its own `why`, so the two threads share no string.
  auto answered = std::async(std::launch::async, [&] {
    std::string why;
    return line->WaitForCaller(PatientWait(), why);
  });
  // Nobody has opened it yet: the wait goes on.
  EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  LineCaller caller;
  ASSERT_TRUE(caller.OpenPath(path));
  EXPECT_EQ(answered.get(), WaitResult::Answered);
  EXPECT_TRUE(line->Inputs().dcd);

  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  EXPECT_TRUE(caller.WaitFor(AllBytes()));
  // The raw bytes match one for one, so the terminal neither turns LF into CR LF nor adds anything
  // of its own.
  EXPECT_EQ(caller.Raw(), AllBytes());
  ASSERT_TRUE(caller.SendRaw(AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());

  caller.Close();
  EXPECT_TRUE(WaitForCarrierDrop(*line));
  line->Close();
  EXPECT_FALSE(Exists(path));
}

// cu and its kind flush their input while they set their end up, a moment
// after they open it: what the door sends first must come after that.
TEST(PtyLine, WhatIsSentFirstSurvivesTheProgramsSetUpFlush) {
  ScratchDir dir;
  const std::string path = dir.Path("node1");
  std::string error;
  auto line = OpenPty(path, error);
  ASSERT_TRUE(line) << error;
  auto answered = std::async(std::launch::async, [&] {
    std::string why;
    const WaitResult result = line->WaitForCaller(PatientWait(), why);
    if (result == WaitResult::Answered) WriteLine(*line, "* Enter user-string");
    return result;
  });
  LineCaller caller;
  ASSERT_TRUE(caller.OpenPath(path));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(tcflush(caller.Fd(), TCIFLUSH), 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(caller.Fd(), &settings), 0);
  cfmakeraw(&settings);
  ASSERT_EQ(tcsetattr(caller.Fd(), TCSANOW, &settings), 0);
  EXPECT_EQ(answered.get(), WaitResult::Answered);
  EXPECT_TRUE(caller.WaitFor("* Enter user-string")) << caller.Raw();
  line->Close();
}

TEST(PtyLine, AProgramThatWritesAndGoesIsACall) {
  ScratchDir dir;
  const std::string path = dir.Path("node1");
  std::string error;
  auto line = OpenPty(path, error);
  ASSERT_TRUE(line) << error;
  auto program = std::async(std::launch::async, [&] {
    // The shell opens the link, writes and closes it, maybe before the
    // line has looked at all.
    return Shell("printf 'hello' > " + ShellQuote(path));
  });
  // The bytes and the hang-up may both have happened by now. The wait must still report a call, or
  // short programs would be missed.
  EXPECT_EQ(line->WaitForCaller(PatientWait(), error), WaitResult::Answered) << error;
  EXPECT_EQ(program.get().status, 0);
  // Read before the wait for the carrier, because WaitForCarrierDrop throws away the input it
  // finds.
  EXPECT_EQ(ReadLine(*line, 5), "hello");
  EXPECT_TRUE(WaitForCarrierDrop(*line));
}

TEST(PtyLine, WaitingEndsWhenItIsCancelled) {
  ScratchDir dir;
  const std::string path = dir.Path("node1");
  std::string error;
  auto line = OpenPty(path, error);
  ASSERT_TRUE(line) << error;
  // The test writes to this descriptor to wake a wait that is asleep.
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(wake, 0);
  std::atomic<bool> giveUp{false};
  CallWait wait;
  wait.wakeFd = wake;
  wait.cancelled = [&] { return giveUp.load(); };
  // Hours between looks: only the wake can end the wait in time.
  wait.recheck = std::chrono::hours(1);
  auto result = std::async(std::launch::async, [&] {
    std::string why;
    return line->WaitForCaller(wait, why);
  });
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Set before the wake is written. The other way round, the waiting thread could wake, find
  // nothing cancelled and go back to sleep for an hour.
  giveUp = true;
  const std::uint64_t one = 1;
  ASSERT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  ASSERT_EQ(result.wait_for(kLineDeadline), std::future_status::ready);
  EXPECT_EQ(result.get(), WaitResult::Cancelled);
  close(wake);
  line->Close();
  EXPECT_FALSE(Exists(path));
}

TEST(PtyLine, APathInTheWayIsNeverReplaced) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("file", "keep me"));
  // One link leads to a real file and the next to nothing. Neither points at a pseudo-terminal, so
  // neither may pass for a leftover of an earlier run, even though the second one dangles.
  std::filesystem::create_symlink("/etc/hostname", dir.Path("link"));
  std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("dangling"));
  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      {dir.Path("file"), dir.Path("file") + " exists (remove it if no other door is using it)"},
      {dir.Path("link"), dir.Path("link") + " exists (remove it if no other door is using it)"},
      {dir.Path("dangling"), dir.Path("dangling") + " exists (remove it if no other door is using it)"},
      {dir.Path("no/such/dir"), "cannot link " + dir.Path("no/such/dir") + ": No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string error;
    EXPECT_FALSE(OpenPty(row.path, error));
    EXPECT_EQ(error, row.error);
  }
  // The refusals must also have no side effects: the file keeps its text and the links keep their
  // targets.
  EXPECT_EQ(dir.Read("file"), "keep me");
  EXPECT_EQ(LinkTarget(dir.Path("link")), "/etc/hostname");
  EXPECT_EQ(LinkTarget(dir.Path("dangling")), dir.Path("nowhere"));
}

TEST(PtyLine, AStaleLinkOfAnEarlierRunIsReplaced) {
  ScratchDir dir;
  const std::string path = dir.Path("node1");
  std::string error;
  std::string stale;
  {
    auto earlier = OpenPty(path, error);
    ASSERT_TRUE(earlier) << error;
    stale = LinkTarget(path);
    // The run dies without its end: the link stays, its pty goes.
    ASSERT_EQ(rename(path.c_str(), dir.Path("kept").c_str()), 0);
  }
  ASSERT_EQ(rename(dir.Path("kept").c_str(), path.c_str()), 0);
  ASSERT_EQ(LinkTarget(path), stale);
  struct stat info {};
  if (stat(stale.c_str(), &info) == 0) GTEST_SKIP() << stale << " was taken again at once";

  auto line = OpenPty(path, error);
  // Another program may take the number between the look and the open;
  // then the link is rightly someone else's. The open's own answer says
  // so: a second look could find the number free again.
  if (!line && error == path + " exists (remove it if no other door is using it)") {
    GTEST_SKIP() << stale << " was taken meanwhile: " << error;
  }
  ASSERT_TRUE(line) << error;
  LineCaller caller;
  ASSERT_TRUE(caller.OpenPath(path));
  EXPECT_EQ(line->WaitForCaller(PatientWait(), error), WaitResult::Answered);
  ASSERT_TRUE(WriteLine(*line, "again"));
  EXPECT_TRUE(caller.WaitFor("again"));
}

TEST(PtyLine, TheEndLeavesWhatSomeoneElsePutAtThePath) {
  ScratchDir dir;
  const std::string path = dir.Path("node1");
  std::string error;
  auto line = OpenPty(path, error);
  ASSERT_TRUE(line) << error;
  // Swaps the line's link for an ordinary file while the line is open. Close must therefore look
  // at what is there before it removes anything.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_TRUE(dir.Write("node1", "not yours"));
  line->Close();
  EXPECT_EQ(dir.Read("node1"), "not yours");
}

}  // namespace
