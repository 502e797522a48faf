// Start-up as the sysop sees it: the real door (build/userlist), a local
// call on a 1,000-user Users.Cnf, started on a pseudo-terminal, timed from
// the fork to the first output that holds its search prompt, and a whole
// run, the prompt answered at once, to the door's exit; against a bare
// ncurses program of our own (bench_startup_bare) that shows the same
// prompt, takes the same Enter and prints the same list, on the same kind
// of terminal.
//
// Goals: the prompt within 1.5x the bare program's, the whole run within 2x.
//
// Usage: bench_startup [BUILD_DIR]   (default: the directory above this program)

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "whole_run.h"

namespace {

using namespace whole_run;

constexpr int kUsers = 1'000;
constexpr int kRuns = 40;
constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL: ";

struct Run {
  bool ok = false;
  double prompt = 0;  // fork to the output that showed the prompt
  double whole = 0;   // fork to the exit
};

// Starts `argv` in `dir` on a new 80x25 pseudo-terminal, answers its prompt
// with Enter as soon as the prompt shows, and reads the terminal until the
// program has ended.
Run RunOnPty(const fs::path& dir, const std::vector<std::string>& args) {
  Run run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("SYSTEM", dir.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string output;
  bool answered = false;
  char buffer[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program's side is closed
    output.append(buffer, static_cast<std::size_t>(n));
    if (!answered && output.find(kPromptMark) != std::string::npos) {
      run.prompt = Seconds(Clock::now() - start);
      answered = write(master, "\r", 1) == 1;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.whole = Seconds(Clock::now() - start);
  close(master);
  run.ok = answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void MustSucceed(const Run& run, const char* what) {
  if (run.ok) return;
  std::fprintf(stderr, "startup: the %s run failed\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = BuildDir(argc, argv);
  const std::string userlist = (build / "userlist").string();
  const std::string bare = (build / "bench" / "bench_startup_bare").string();
  ScratchDir scratch("startup");
  const fs::path bbs = scratch.Root() / "bbs", captured = scratch.Root() / "captured";
  MakeBbs(build, bbs, kUsers);
  MakeBbs(build, captured, kUsers, "--capture");

  // The list the bare program prints: what the door's list shows, from a
  // run with the capture file on.
  MustSucceed(RunOnPty(captured, {userlist, "1"}), "capturing");
  const std::string conversation = ReadFile(captured / "KVCAP1.CAP");
  const std::size_t listAt = conversation.find(kListStart);
  if (listAt == std::string::npos) {
    std::fprintf(stderr, "startup: the capture file holds no list\n");
    return 1;
  }
  std::string plain = WithoutAnsi(conversation.substr(listAt + std::string(kListStart).size()));
  std::string lines;
  for (char c : plain) {
    if (c != '\r') lines += c;
  }
  const fs::path listFile = scratch.Root() / "list.txt";
  WriteFile(listFile, lines);

  Times doorPrompt, barePrompt, doorWhole, bareWhole;
  for (int i = 0; i < kRuns; ++i) {
    const Run door = RunOnPty(bbs, {userlist, "1"});
    MustSucceed(door, "door's");
    const Run plainRun = RunOnPty(bbs, {bare, kPrompt, listFile.string()});
    MustSucceed(plainRun, "bare program's");
    doorPrompt.Add(door.prompt);
    doorWhole.Add(door.whole);
    barePrompt.Add(plainRun.prompt);
    bareWhole.Add(plainRun.whole);
  }
  std::printf("start-up on an 80x25 pty, %d-user list, %d runs, %d cores:\n", kUsers, kRuns, Cores());
  PrintTimes("door: exec to the search prompt", doorPrompt);
  PrintTimes("bare ncurses program: exec to the prompt", barePrompt);
  PrintTimes("door: whole run, prompt answered at once", doorWhole);
  PrintTimes("bare ncurses program: whole run", bareWhole);
  PrintRatio("exec to prompt, door / bare (aim 1.2)", doorPrompt, barePrompt, "<=", 1.5);
  PrintRatio("whole run, door / bare", doorWhole, bareWhole, "<=", 2);
  return 0;
}
