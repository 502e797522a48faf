#include "tests/robustness/door_run.h"

#include "tests/support/listening_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/node_files.h"
#include "tests/support/shell_run.h"
#include "tests/support/write_all.h"

namespace {

using Clock = std::chrono::steady_clock;

// xterm's own strings for the screen and the cursor (its terminfo entry).
constexpr std::string_view kAlternateOn = "\x1b[?1049h";
constexpr std::string_view kAlternateOff = "\x1b[?1049l";
constexpr std::string_view kCursorOff = "\x1b[?25l";
constexpr std::string_view kCursorOn = "\x1b[?25h";

// Looks only at the last `first`: on, off, on fails because nothing switches it off again. Text
// that never holds `first` passes.
bool After(const std::string& text, std::string_view first, std::string_view then) {
  const std::size_t at = text.rfind(first);
  return at == std::string::npos || text.find(then, at) != std::string::npos;
}

// Socket inodes of the process's descriptors.
}  // namespace

bool SoakMode() {
  const char* soak = getenv("USERLIST_SOAK");
  return soak != nullptr && std::string(soak) == "1";
}

void SoakReport(const std::string& line) {
  std::printf("[ figures  ] %s\n", line.c_str());
  std::fflush(stdout);
  if (const char* file = getenv("USERLIST_SOAK_REPORT")) {
    std::ofstream out(file, std::ios::app);
    out << line << "\n";
  }
}

bool SampleBbs::Make(const std::string& dir, int node, const std::string& options, std::string& error) {
  const ShellResult made = Bbsgen(dir, "--node " + std::to_string(node) + " " + options);
  error = made.output;
  return made.status == 0;
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code error;
  // With the error_code overload, a directory that cannot be opened gives an empty set instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Only the length of `after` is checked; `before` must hold at least kDropFileSize bytes.
std::string DropFileDamage(const std::string& before, const std::string& after) {
  if (after.size() != kDropFileSize) return "drop file of " + std::to_string(after.size()) + " bytes";
  for (std::size_t i = 0; i < kDropFileSize; ++i) {
    const bool mayChange = (i >= drop_file_layout::secondsLeft && i < drop_file_layout::secondsLeft + 4) ||
                           i == drop_file_layout::carrierLost || i == drop_file_layout::chatted;
    if (!mayChange && before[i] != after[i]) return "drop file byte " + std::to_string(i) + " changed";
  }
  return {};
}

DoorRun::~DoorRun() {
  // A door still running is killed and waited for.
  child_.reset();
  if (reader_.joinable()) {
    // The reader notices within its 50 ms poll; the descriptor is closed
    // only once it has stopped using it.
    readerStop_.store(true);
    reader_.join();
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool DoorRun::Start(const std::string& dir, int node, const std::map<std::string, std::string>& environment) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (tcgetattr(slave_, &before_) != 0) return false;

  std::map<std::string, std::string> env = {{"SYSTEM", dir}, {"TERM", "xterm"}};
  env.insert(environment.begin(), environment.end());
  const std::string nodeText = std::to_string(node);
  child_.emplace(Child::Run(env, ChildStreams{slave_, slave_, slave_}, [&] {
    // The pty is the door's controlling terminal, as a sysop's login is.
    ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    if (chdir(dir.c_str()) != 0) return 120;
    execl(USERLIST_BINARY, "userlist", nodeText.c_str(), "1", static_cast<char*>(nullptr));
    return 121;
  }));
  if (child_->Pid() <= 0) return false;
  reader_ = std::thread([this] { ReadTerminal(); });
  return true;
}

void DoorRun::ReadTerminal() {
  const int fd = master_;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms limit lets the loop notice readerStop_ even when the door writes nothing.
    const int ready = poll(&p, 1, 50);
    if (readerStop_.load()) return;
    if (ready <= 0) continue;
    // Read and kept under the lock: what the pty holds no more is in
    // output_ (DrainOutput relies on it).
    std::unique_lock lock(mutex_);
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EIO) {
        // No process holds the terminal just now.
        lock.unlock();
        usleep(10000);
        continue;
      }
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

int DoorRun::ListeningPort(std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    const int port = ListeningTcpPort(Pid());
    if (port > 0) return port;
    if (Wait(std::chrono::milliseconds(0)) >= 0) return -1;
    usleep(5000);
  }
  return -1;
}

bool DoorRun::SysopTypes(std::string_view bytes) { return WriteAll(master_, bytes); }

std::string DoorRun::SysopOutput() {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string DoorRun::SysopScreen() {
  std::lock_guard lock(mutex_);
  return screen_.Text();
}

bool DoorRun::SysopSees(std::string_view text, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    {
      // The lock is held for one look only and released during the sleep, or the reader could not
      // add the awaited output.
      std::lock_guard lock(mutex_);
      if (screen_.Text().find(text) != std::string::npos || output_.find(text) != std::string::npos) return true;
    }
    usleep(5000);
  }
  return false;
}

bool DoorRun::Signal(int signal) { return Pid() > 0 && status_ < 0 && kill(Pid(), signal) == 0; }

long DoorRun::ResidentKb() {
  std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int DoorRun::Wait(std::chrono::milliseconds timeout) {
  // Child forgets the process once it has been reaped: its status is kept here.
  if (status_ < 0 && child_) status_ = child_->Wait(timeout);
  return status_;
}

void DoorRun::DrainOutput() {
  const auto until = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      int pending = 0;
      if (ioctl(master_, FIONREAD, &pending) != 0 || pending == 0) return;
    }
    // Gives up after five seconds, so a reader that has already returned cannot hang the test.
    if (Clock::now() >= until) return;
    usleep(2000);
  }
}

std::string DoorRun::TerminalDamage() {
  // The door has ended: what it wrote last (the terminal's restore) may
  // still wait in the pty for the reader.
  DrainOutput();
  termios now{};
  // The modes can still be read after the door's end because the test keeps its own slave
  // descriptor open.
  if (tcgetattr(slave_, &now) != 0) return "the terminal's modes cannot be read";
  if (now.c_lflag != before_.c_lflag) return "local modes not restored (echo, canonical input)";
  if (now.c_iflag != before_.c_iflag) return "input modes not restored";
  if (now.c_oflag != before_.c_oflag) return "output modes not restored";
  // What the door wrote may still be on its way through the pty.
  usleep(100000);
  const std::string output = SysopOutput();
  if (!After(output, kAlternateOn, kAlternateOff)) return "left on the alternate screen";
  if (!After(output, kCursorOff, kCursorOn)) return "cursor left hidden";
  return {};
}
