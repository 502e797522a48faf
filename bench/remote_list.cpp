// The whole list of a 10,000-user Users.Cnf delivered to a telnet caller on
// loopback: from the caller's Enter at the search prompt to the last byte
// of the list, the real door (build/userlist) on DOOR_COM1=telnet:...,
// against `cat` of the same list bytes through a plain TCP socket to the
// same reader, in the same run. Printed: the best time of each and the
// door's share of cat's rate.
//
// Goal: at least 0.25 of cat's rate (aim at 0.5).
//
// Usage: bench_remote_list [BUILD_DIR]   (default: the directory above this program)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kUsers = 10'000;
constexpr int kRuns = 5;
constexpr const char* kPrompt = "(Enter)=ALL:";

// The data of a telnet stream: IAC sequences out, IAC IAC as one 0xFF.
struct TelnetData {
  int state = 0;  // 0 data, 1 after IAC, 2 option byte, 3 subnegotiation, 4 IAC in it
  void Add(const char* bytes, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      switch (state) {
        case 0: b == 255 ? void(state = 1) : out.push_back(static_cast<char>(b)); break;
        case 1:
          if (b == 255) {
            out.push_back(static_cast<char>(b));
            state = 0;
          } else {
            state = b >= 251 ? 2 : b == 250 ? 3 : 0;
          }
          break;
        case 2: state = 0; break;
        case 3: state = b == 255 ? 4 : 3; break;
        default: state = b == 240 ? 0 : 3; break;
      }
    }
  }
};

// Reads until the far end closes; the time of the last byte that came.
Clock::time_point ReadToEnd(int fd, std::string& data, TelnetData* telnet) {
  Clock::time_point last = Clock::now();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return last;
    last = Clock::now();
    if (telnet) {
      telnet->Add(buffer, static_cast<std::size_t>(n), data);
    } else {
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }
}

struct DoorRun {
  bool ok = false;
  double seconds = 0;
  std::string list;  // the bytes after the Enter
};

DoorRun RunDoor(const fs::path& userlist, const fs::path& bbs) {
  DoorRun run;
  const int port = loopback::FreePort("remote_list");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(bbs.c_str()) != 0) _exit(127);
    setenv("SYSTEM", bbs.c_str(), 1);
    setenv("DOOR_COM1", ("telnet:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    execl(userlist.c_str(), userlist.c_str(), "1", nullptr);
    _exit(127);
  }
  const int fd = loopback::Dial(port, false);
  if (fd < 0) return run;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  TelnetData telnet;
  std::string before;
  char buffer[4096];
  while (before.find(kPrompt) == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    telnet.Add(buffer, static_cast<std::size_t>(n), before);
  }
  const Clock::time_point enter = Clock::now();
  if (write(fd, "\r", 1) == 1) {
    const Clock::time_point last = ReadToEnd(fd, run.list, &telnet);
    run.seconds = std::chrono::duration<double>(last - enter).count();
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !run.list.empty();
  return run;
}

// cat of the file into a plain socket, read by the same kind of reader.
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
  std::string data;
  const Clock::time_point last = ReadToEnd(fd, data, nullptr);
  close(fd);
  waitpid(pid, nullptr, 0);
  if (data.size() != expected) return -1;
  return std::chrono::duration<double>(last - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = argc > 1 ? fs::path(argv[1]) : fs::canonical(argv[0]).parent_path().parent_path();
  const fs::path userlist = build / "userlist", bbsgen = build / "bbsgen";
  const fs::path work = fs::temp_directory_path() / ("remote_list." + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string make = bbsgen.string() + " --dir " + work.string() + " --users " + std::to_string(kUsers) +
                           " --user-files cnf --seed 7 --remote --port 1 --baud 115200 >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "remote_list: bbsgen failed\n");
    return 1;
  }
  double doorBest = 1e9, catBest = 1e9;
  std::size_t bytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    const DoorRun door = RunDoor(userlist, work);
    if (!door.ok) {
      std::fprintf(stderr, "remote_list: the door's run failed\n");
      return 1;
    }
    bytes = door.list.size();
    const fs::path copy = work / "list.bytes";
    std::ofstream(copy, std::ios::binary).write(door.list.data(), static_cast<std::streamsize>(door.list.size()));
    const double cat = RunCat(copy, door.list.size());
    if (cat < 0) {
      std::fprintf(stderr, "remote_list: cat's run lost bytes\n");
      return 1;
    }
    doorBest = std::min(doorBest, door.seconds);
    catBest = std::min(catBest, cat);
  }
  fs::remove_all(work);
  std::printf("list of %d users to a telnet caller, %zu bytes: door %.1f ms, cat through a socket %.1f ms\n", kUsers,
              bytes, doorBest * 1e3, catBest * 1e3);
  std::printf("door's share of cat's rate: %.2f (goal >= 0.25, aim 0.5)\n", catBest / doorBest);
  return 0;
}
