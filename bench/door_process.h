#pragma once
// The real door (build/userlist) started as a BBS starts it, for the
// benchmarks that time it from outside: in the BBS directory, with the
// environment the run needs, its standard error kept in a file. A door that
// cannot start (no program, no directory) or that ends before it answers
// fails the benchmark at once with the reason, never after a wait.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/loopback.h"

namespace door_process {

namespace fs = std::filesystem;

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

class Door {
 public:
  // `who` names the benchmark in its messages. The paths are made absolute
  // here, before the child changes directory.
  Door(const char* who, const fs::path& userlist, const fs::path& bbs) : who_(who) {
    userlist_ = fs::absolute(userlist);
    bbs_ = fs::absolute(bbs);
    if (access(userlist_.c_str(), X_OK) != 0) Fail("cannot run " + userlist_.string() + ": " + std::strerror(errno));
    static int serial = 0;
    errors_ = bbs_ / ("door-stderr." + std::to_string(getpid()) + "." + std::to_string(++serial));
  }
  ~Door() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(errors_.c_str());
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // Starts `userlist 1` with `environment` ("NAME=value") added. With
  // `terminal` >= 0 its standard streams are that descriptor (a pty slave),
  // else /dev/null.
  void Start(const std::vector<std::string>& environment, int terminal = -1) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
    pid_ = fork();
    if (pid_ < 0) Fail(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
      close(report[0]);
      auto fail = [&](const char* step) {
        const std::string text = std::string(step) + ": " + std::strerror(errno);
        [[maybe_unused]] ssize_t n = write(report[1], text.data(), text.size());
        _exit(127);
      };
      if (terminal >= 0) {
        setsid();
        if (ioctl(terminal, TIOCSCTTY, 0) != 0) fail("TIOCSCTTY");
        for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
      } else {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
      }
      const int errors = open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (errors < 0) fail(errors_.c_str());
      dup2(errors, 2);
      if (chdir(bbs_.c_str()) != 0) fail(bbs_.c_str());
      setenv("SYSTEM", bbs_.c_str(), 1);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      execl(userlist_.c_str(), userlist_.c_str(), "1", nullptr);
      fail(userlist_.c_str());
    }
    close(report[1]);
    std::string reason;
    char buffer[512];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0) reason.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    if (!reason.empty()) Fail("the door did not start: " + reason);
  }

  // Connects to the door's telnet or tcp line on `port`, failing at once
  // when the door ends before it listens.
  int Dial(int port, bool noDelay) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = loopback::Dial(port, noDelay, std::chrono::milliseconds(0));
      if (fd >= 0) return fd;
      if (Ended()) Fail("the door ended before it answered: " + Status());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Fail("the door did not listen on port " + std::to_string(port) + " within 20 s");
  }

  // True once the door has ended (its status is then kept).
  bool Ended() {
    if (pid_ <= 0) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }
  // Waits for the door's end; true when it ended with status 0.
  bool Wait() {
    if (pid_ > 0 && waitpid(pid_, &status_, 0) == pid_) pid_ = -1;
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }
  pid_t Pid() const { return pid_; }
  // How the door ended and what it wrote to standard error.
  std::string Status() const {
    std::string text = WIFEXITED(status_)     ? "status " + std::to_string(WEXITSTATUS(status_))
                       : WIFSIGNALED(status_) ? std::string("signal ") + strsignal(WTERMSIG(status_))
                                              : "still running";
    std::ifstream in(errors_);
    std::ostringstream errors;
    errors << in.rdbuf();
    if (!errors.str().empty()) text += "; it wrote: " + errors.str();
    return text;
  }
  [[noreturn]] void Fail(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", who_, message.c_str());
    std::exit(1);
  }

 private:
  const char* who_;
  fs::path userlist_, bbs_, errors_;
  pid_t pid_ = -1;
  int status_ = 0;
};

// What a caller got of the list: the time from the Enter that asked for it
// to the last byte, and the data after the Enter (telnet taken out).
struct ListRun {
  double seconds = 0;
  std::string list;
};

// The caller's side of a whole list on `fd` (a socket or a pty master):
// waits for the search prompt `promptMark`, answers it with Enter and reads
// until the door's side closes. Fails at once when the door ends or stays
// silent for 20 s. `atPrompt` runs once the prompt is there (a pty's maker
// lets go of its slave then, so that the door's close ends the reads).
inline ListRun TakeList(Door& door, int fd, bool telnet, const char* promptMark,
                        const std::function<void()>& atPrompt = {}) {
  using Clock = std::chrono::steady_clock;
  TelnetData decoder;
  std::string before;
  std::vector<char> buffer(1 << 16);
  auto take = [&](std::string& into) -> ssize_t {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) door.Fail("the door sent nothing for 20 s: " + door.Status());
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0 && telnet) {
      decoder.Add(buffer.data(), static_cast<std::size_t>(n), into);
    } else if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return n;
  };
  while (before.find(promptMark) == std::string::npos) {
    const ssize_t n = take(before);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) door.Fail("the line closed before the prompt: " + (door.Ended(), door.Status()));
  }
  if (atPrompt) atPrompt();
  ListRun run;
  const Clock::time_point enter = Clock::now();
  Clock::time_point last = enter;
  if (write(fd, "\r", 1) != 1) door.Fail(std::string("write: ") + std::strerror(errno));
  for (;;) {
    const ssize_t n = take(run.list);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // 0 from a socket, EIO from a pty master
    last = Clock::now();
  }
  run.seconds = std::chrono::duration<double>(last - enter).count();
  return run;
}

}  // namespace door_process
