// About a megabyte to a remote caller: the real door (build/userlist) on a
// 17,500-user Users.Cnf sends the whole list, from the caller's Enter at the
// search prompt to the last byte the caller reads, against a plain program
// that waits for the same Enter and writes the same bytes to the same kind
// of line in 64 KB writes, in the same run, the runs taken in turn.
//
//   telnet   the door on telnet:127.0.0.1:PORT; the plain program on a TCP
//            socket. A second row: the plain program writing 80 bytes a
//            call with TCP_NODELAY, as a line-at-a-time writer does.
//   pty      the door on a tty line (a pty slave's path); the plain program
//            writing to a pty slave. The caller reads the master.
//   paced    the door on tcp:...,paced at 115200 baud 8N1, a 570-user list
//            (about 3 s): characters a second against the line's 11,520.
//
// Printed: min, median and max of each, the door's time for 1 MB (goal on
// telnet: <= 50 ms), its share of the plain program's rate, and the paced
// line's share of 11,520 characters a second (goal >= 98%).
//
// Usage: bench_line_throughput [BUILD_DIR] [telnet] [pty] [paced]   (default: all three)

#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/door_process.h"
#include "bench/loopback.h"
#include "bench/whole_run.h"

namespace {

using namespace whole_run;

constexpr int kUsers = 17'500;
constexpr int kPacedUsers = 570;
constexpr int kRuns = 5;
constexpr std::size_t kMegabyte = 1'000'000;

struct Bbs {
  fs::path dir;
  std::string list;  // what the caller gets after the Enter, from a first run
};

Bbs MakeRemoteBbs(const fs::path& build, const fs::path& dir, int users) {
  MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(dir.string()) + " --users " + std::to_string(users) +
              " --user-files cnf --seed 7 --remote --port 1 --baud 115200",
          "bbsgen");
  return {dir, {}};
}

// The door on a socket line (`kind` "telnet" or "tcp", `options` after it).
door_process::ListRun DoorOnSocket(const fs::path& build, const fs::path& bbs, const std::string& kind,
                                   const std::string& options) {
  door_process::Door door("line_throughput", build / "userlist", bbs);
  const int port = loopback::FreePort("line_throughput");
  door.Start({"DOOR_COM1=" + kind + ":127.0.0.1:" + std::to_string(port) + options});
  const int fd = door.Dial(port, true);
  door_process::ListRun run = door_process::TakeList(door, fd, kind == "telnet", kPromptMark);
  close(fd);
  if (!door.Wait() || run.list.empty()) door.Fail("the door's run failed: " + door.Status());
  return run;
}

void MakeRaw(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  cfmakeraw(&modes);
  tcsetattr(fd, TCSANOW, &modes);
}

// The door on a tty line: a pty pair of the bench's, the door given the
// slave's path, the caller on the master.
door_process::ListRun DoorOnPty(const fs::path& build, const fs::path& bbs) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("line_throughput: openpty");
    std::exit(1);
  }
  MakeRaw(slave);
  door_process::Door door("line_throughput", build / "userlist", bbs);
  door.Start({std::string("DOOR_COM1=") + ttyname(slave)});
  door_process::ListRun run = door_process::TakeList(door, master, false, kPromptMark, [&] { close(slave); });
  close(master);
  if (!door.Wait() || run.list.empty()) door.Fail("the door's run failed: " + door.Status());
  return run;
}

// A plain program on `line` (its end of a socket or a pty slave): it waits
// for one byte, the caller's Enter, then writes `bytes` in `chunk`-byte
// writes, and ends when the caller lets go (Linux throws away what a pty
// master has not read once the slave closes). The caller's end `caller` is
// timed from the Enter to the last byte, as the door is.
double PlainWriter(int line, int caller, const std::string& bytes, std::size_t chunk) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(caller);
    char enter;
    if (read(line, &enter, 1) != 1 || !WriteAll(line, bytes, chunk)) _exit(1);
    while (read(line, &enter, 1) > 0) {
    }
    _exit(0);
  }
  close(line);
  std::vector<char> buffer(1 << 16);
  std::size_t got = 0;
  const Clock::time_point enter = Clock::now();
  Clock::time_point last = enter;
  if (write(caller, "\r", 1) != 1) {
    std::perror("line_throughput: write");
    std::exit(1);
  }
  while (got < bytes.size()) {
    const ssize_t n = read(caller, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    last = Clock::now();
  }
  close(caller);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != bytes.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "line_throughput: the plain writer's run failed (%zu of %zu bytes)\n", got, bytes.size());
    std::exit(1);
  }
  return Seconds(last - enter);
}

double PlainOnSocket(const std::string& bytes, std::size_t chunk, bool noDelay) {
  int port = 0;
  const int listener = loopback::Listen(port, "line_throughput");
  const int caller = loopback::MustDial(port, true, "line_throughput");
  const int line = accept(listener, nullptr, nullptr);
  close(listener);
  if (noDelay) {
    const int one = 1;
    setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return PlainWriter(line, caller, bytes, chunk);
}

double PlainOnPty(const std::string& bytes) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("line_throughput: openpty");
    std::exit(1);
  }
  MakeRaw(slave);
  return PlainWriter(slave, master, bytes, 1 << 16);
}

// "<figure> ms for 1 MB" from a time for `bytes`.
double MsPerMegabyte(double seconds, std::size_t bytes) { return seconds * 1e3 * kMegabyte / bytes; }

void Telnet(const fs::path& build, const Bbs& bbs) {
  Times door, plain, small;
  for (int i = 0; i < kRuns; ++i) {
    door.Add(DoorOnSocket(build, bbs.dir, "telnet", "").seconds);
    plain.Add(PlainOnSocket(bbs.list, 1 << 16, false));
    small.Add(PlainOnSocket(bbs.list, 80, true));
  }
  std::printf("telnet: %zu bytes to a caller on loopback, Enter to the last byte, %d runs, %d cores:\n",
              bbs.list.size(), kRuns, Cores());
  PrintTimes("door (telnet line)", door);
  PrintTimes("plain program, 64 KB writes to a TCP socket", plain);
  PrintTimes("plain program, 80-byte writes, TCP_NODELAY", small);
  const double perMb = MsPerMegabyte(door.Median(), bbs.list.size());
  std::printf("door: %.1f ms for 1 MB (median; min %.1f, max %.1f)", perMb,
              MsPerMegabyte(door.Min(), bbs.list.size()), MsPerMegabyte(door.Max(), bbs.list.size()));
  PrintGoal(perMb, "<=", 50);
  std::printf("door's share of the 64 KB writer's rate: median %.3f; of the 80-byte writer's: %.3f\n",
              plain.Median() / door.Median(), small.Median() / door.Median());
}

void Pty(const fs::path& build, const Bbs& bbs) {
  Times door, plain;
  for (int i = 0; i < kRuns; ++i) {
    const door_process::ListRun run = DoorOnPty(build, bbs.dir);
    if (run.list.size() < bbs.list.size()) {
      std::printf("pty: the door's run delivered %zu of the list's %zu bytes\n", run.list.size(), bbs.list.size());
    }
    door.Add(run.seconds);
    plain.Add(PlainOnPty(bbs.list));
  }
  std::printf("pty: %zu bytes to a caller on a pty master, Enter to the last byte, %d runs, %d cores:\n",
              bbs.list.size(), kRuns, Cores());
  PrintTimes("door (tty line on a pty slave)", door);
  PrintTimes("plain program, 64 KB writes to a pty slave", plain);
  std::printf("door: %.1f ms for 1 MB (median); share of the plain program's rate: median %.3f\n",
              MsPerMegabyte(door.Median(), bbs.list.size()), plain.Median() / door.Median());
}

void Paced(const fs::path& build, const fs::path& dir) {
  const Bbs bbs = MakeRemoteBbs(build, dir, kPacedUsers);
  const door_process::ListRun run = DoorOnSocket(build, bbs.dir, "tcp", ",paced");
  const double cps = static_cast<double>(run.list.size()) / run.seconds;
  std::printf("paced: %zu bytes at 115200 baud 8N1: %.0f characters a second, %.1f%% of 11,520", run.list.size(),
              cps, cps / 115.2);
  PrintGoal(cps / 115.2, ">=", 98);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> parts;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "telnet" || arg == "pty" || arg == "paced") {
      parts.push_back(arg);
    } else {
      rest.push_back(argv[i]);
    }
  }
  auto wanted = [&](const char* name) { return parts.empty() || std::count(parts.begin(), parts.end(), name) > 0; };
  const fs::path build = BuildDir(static_cast<int>(rest.size()), rest.data());
  ScratchDir scratch("line_throughput");
  if (wanted("telnet") || wanted("pty")) {
    Bbs bbs = MakeRemoteBbs(build, scratch.Root() / "bbs", kUsers);
    bbs.list = DoorOnSocket(build, bbs.dir, "telnet", "").list;
    if (wanted("telnet")) Telnet(build, bbs);
    if (wanted("pty")) Pty(build, bbs);
  }
  if (wanted("paced")) Paced(build, scratch.Root() / "paced");
  return 0;
}
