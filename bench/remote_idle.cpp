// A remote caller at the search prompt: the real door (build/userlist) on a
// telnet line on loopback, its sysop terminal on a pseudo-terminal with the
// status bar on, against `cat` serving a plain TCP connection of the same
// kind (its standard input and output the accepted socket: it echoes what
// it reads), measured in the same run.
//
//   idle      the caller connected and silent for 10 s: wake-ups a second
//             of all the door's threads (the scheduler's count of times each
//             was put on a CPU), context switches a second and CPU as a
//             share of one core, beside cat's over the same 10 s
//             (goal: <= 3 wake-ups a second)
//   echo      the caller types a key and waits for its echo, 30 keys: the
//             door's search field against cat's echo (goal: median < 1 ms)
//
// Usage: bench_remote_idle [BUILD_DIR]   (default: the directory above this program)

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/door_process.h"
#include "bench/loopback.h"
#include "bench/process_load.h"
#include "bench/whole_run.h"

namespace {

using namespace whole_run;

constexpr auto kWatch = std::chrono::milliseconds(10'000);
constexpr int kSlices = 5;
constexpr int kKeys = 30;

// The caller's end of a connection: what came, telnet taken out or not.
struct Caller {
  int fd = -1;
  bool telnet = false;
  door_process::TelnetData decoder;
  std::string data;

  // Reads one piece by `end`; false when nothing came by then or the
  // connection closed.
  bool ReadBy(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    if (telnet) {
      decoder.Add(buffer, static_cast<std::size_t>(n), data);
    } else {
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads for up to `wait` until `text` has come after `from`.
  bool WaitFor(const std::string& text, std::size_t from, Clock::duration wait) {
    const Clock::time_point end = Clock::now() + wait;
    while (data.find(text, std::min(from, data.size())) == std::string::npos) {
      if (!ReadBy(end)) return false;
    }
    return true;
  }
  // Throws away what comes within `wait`.
  void Drain(Clock::duration wait) {
    const Clock::time_point end = Clock::now() + wait;
    while (ReadBy(end)) {
    }
    data.clear();
  }
  // From a key written to its echo.
  double Echo(char key) {
    const std::size_t from = data.size();
    const Clock::time_point sent = Clock::now();
    if (write(fd, &key, 1) != 1 || !WaitFor(std::string(1, key), from, std::chrono::seconds(5))) {
      std::fprintf(stderr, "remote_idle: no echo of a key within 5 s\n");
      std::exit(1);
    }
    return Seconds(Clock::now() - sent);
  }
};

// cat on an accepted TCP connection; `caller` is the other end.
pid_t StartCat(int& caller) {
  int port = 0;
  const int listener = loopback::Listen(port, "remote_idle");
  caller = loopback::MustDial(port, true, "remote_idle");
  const int line = accept(listener, nullptr, nullptr);
  close(listener);
  const int one = 1;
  setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(line, 0);
    dup2(line, 1);
    execlp("cat", "cat", nullptr);
    _exit(127);
  }
  close(line);
  return pid;
}


}  // namespace

int main(int argc, char** argv) {
  const fs::path build = BuildDir(argc, argv);
  ScratchDir scratch("remote_idle");
  const fs::path bbs = scratch.Root() / "bbs";
  MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(bbs.string()) +
              " --users 100 --user-files cnf --seed 7 --remote --port 1 --baud 38400 --status-bar",
          "bbsgen");

  // The sysop's terminal, read all the time so that the door never blocks on it.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("remote_idle: openpty");
    return 1;
  }
  door_process::Door door("remote_idle", build / "userlist", bbs);
  const int port = loopback::FreePort("remote_idle");
  door.Start({"TERM=xterm-256color", "LC_ALL=C.UTF-8", "DOOR_COM1=telnet:127.0.0.1:" + std::to_string(port)}, slave);
  close(slave);
  // Started once the door is, so that its fork copies a single thread.
  std::thread sysop([master] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });

  Caller doorCaller;
  doorCaller.fd = door.Dial(port, true);
  doorCaller.telnet = true;
  if (!doorCaller.WaitFor(kPromptMark, 0, std::chrono::seconds(20))) {
    door.Ended();
    door.Fail("no search prompt within 20 s: " + door.Status());
  }
  Caller catCaller;
  const pid_t cat = StartCat(catCaller.fd);
  doorCaller.Drain(std::chrono::seconds(1));  // what follows the prompt settles

  const auto watched = process_load::Watch(
      {[&] { return process_load::Read(door.Pid()); }, [&] { return process_load::Read(cat); }}, kSlices,
      kWatch / kSlices, [](std::chrono::milliseconds slice) { std::this_thread::sleep_for(slice); });
  const process_load::Watched& doorLoad = watched[0];
  const process_load::Watched& catLoad = watched[1];
  if (door.Ended()) door.Fail("the door ended while its caller waited: " + door.Status());
  std::printf("a silent telnet caller at the door's prompt and one on cat, %g s, on %d cores\n"
              "([min median max] of %g s slices):\n",
              Seconds(kWatch), Cores(), Seconds(kWatch) / kSlices);
  std::printf("  door (%d threads): ", doorLoad.whole.threads);
  process_load::PrintLoad(doorLoad);
  PrintGoal(doorLoad.WakeUpsPerSecond(), "<=", 3);
  std::printf("  cat: ");
  process_load::PrintLoad(catLoad);
  std::printf("\n");

  // Each key rubbed out again, so that the search field never fills.
  Times doorEcho, catEcho;
  for (int i = 0; i < kKeys; ++i) {
    doorEcho.Add(doorCaller.Echo('Q'));
    if (write(doorCaller.fd, "\b", 1) != 1) return 1;
    doorCaller.Drain(std::chrono::milliseconds(20));
    catEcho.Add(catCaller.Echo('Q'));
    catCaller.Drain(std::chrono::milliseconds(20));
  }
  std::printf("a caller's key to its echo over TCP on loopback, %d keys:\n", kKeys);
  PrintTimes("door (telnet line, search prompt)", doorEcho);
  PrintTimes("cat echoing a TCP connection", catEcho);
  std::printf("door's echo: median %.3f ms, %.2fx cat's", doorEcho.Median() * 1e3,
              doorEcho.Median() / catEcho.Median());
  PrintGoal(doorEcho.Median() * 1e3, "<", 1);

  close(catCaller.fd);
  waitpid(cat, nullptr, 0);
  close(doorCaller.fd);  // the caller hangs up: the door ends
  door.Wait();
  close(master);
  sysop.join();
  return 0;
}
