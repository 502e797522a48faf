// The whole list of a 10,000-user Users.Cnf delivered to a telnet caller on
// loopback: from the caller's Enter at the search prompt to the last byte
// of the list, the real door (build/userlist) on DOOR_COM1=telnet:...,
// against `cat` of the same list bytes through a plain TCP socket to the
// same reader, in the same run, the runs taken in turn. Printed: min,
// median and max of each and the door's share of cat's rate.
//
// Goal: at least 0.25 of cat's rate (aim at 0.5).
//
// Usage: bench_remote_list [BUILD_DIR]   (default: the directory above this program)

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/door_process.h"
#include "bench/loopback.h"
#include "bench/whole_run.h"

namespace {

using namespace whole_run;

constexpr int kUsers = 10'000;
constexpr int kRuns = 7;

door_process::ListRun RunDoor(const fs::path& userlist, const fs::path& bbs) {
  door_process::Door door("remote_list", userlist, bbs);
  const int port = loopback::FreePort("remote_list");
  door.Start({"DOOR_COM1=telnet:127.0.0.1:" + std::to_string(port)});
  const int fd = door.Dial(port, true);
  door_process::ListRun run = door_process::TakeList(door, fd, true, kPromptMark);
  close(fd);
  if (!door.Wait() || run.list.empty()) door.Fail("the door's run failed: " + door.Status());
  return run;
}

// cat of the file into a plain socket, read by the same kind of reader,
// from the fork to the last byte.
double RunCat(const fs::path& file, std::size_t expected) {
  int port = 0;
  const int listener = loopback::Listen(port, "remote_list");
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = loopback::Dial(port, false);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
    execlp("cat", "cat", file.c_str(), nullptr);
    _exit(127);
  }
  const int fd = accept(listener, nullptr, nullptr);
  close(listener);
  std::size_t got = 0;
  Clock::time_point last = start;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    last = Clock::now();
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != expected || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "remote_list: cat's run failed (%zu of %zu bytes)\n", got, expected);
    std::exit(1);
  }
  return Seconds(last - start);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = BuildDir(argc, argv);
  ScratchDir scratch("remote_list");
  const fs::path bbs = scratch.Root() / "bbs";
  MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(bbs.string()) + " --users " +
              std::to_string(kUsers) + " --user-files cnf --seed 7 --remote --port 1 --baud 115200",
          "bbsgen");
  Times door, cat;
  std::size_t bytes = 0;
  const fs::path copy = scratch.Root() / "list.bytes";
  for (int i = 0; i < kRuns; ++i) {
    const door_process::ListRun run = RunDoor(build / "userlist", bbs);
    door.Add(run.seconds);
    bytes = run.list.size();
    WriteFile(copy, run.list);
    cat.Add(RunCat(copy, bytes));
  }
  std::printf("list of %d users to a telnet caller, %zu bytes, Enter to the last byte, %d runs, %d cores:\n",
              kUsers, bytes, kRuns, Cores());
  PrintTimes("door (telnet line, loopback)", door);
  PrintTimes("cat of the same bytes through a TCP socket", cat);
  const double share = cat.Median() / door.Median();
  std::printf("door's share of cat's rate: median %.3f (min time %.3f)", share, cat.Min() / door.Min());
  PrintGoal(share, ">=", 0.25);
  return 0;
}
