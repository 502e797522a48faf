/*
 * Runs a program in a detached tmux pane and reads its screen as text. Every operation becomes a
 * tmux command line built by Tmux and run by Shell, all aimed at a private server named by
 * socket_. Launch must come first, since it sets the config file and learns the session id and
 * socket path that Kill uses to clean up. Waiting is done by polling: WaitFor and WaitForExit
 * capture the screen again and again through WaitUntil.
 */
#include "tests/support/tmux_pane.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kSession = "pane";
// How long the pane's programs get to end after their hang-up, and then
// after SIGKILL.
constexpr auto kHangUpGrace = std::chrono::seconds(10);
constexpr auto kKillGrace = std::chrono::seconds(2);

// The processes still alive (not zombies) in the session.
std::vector<pid_t> SessionMembers(int session) {
  std::vector<pid_t> members;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit names in /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Plain read(): a process that ends meanwhile makes it fail (ESRCH),
    // which a stream would throw for.
    const int fd = open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) continue;
    const std::string stat(buffer, static_cast<std::size_t>(n));
    // "pid (comm) state ppid pgrp session ...": comm may hold anything but
    // ends at the last ')'.
    const std::size_t commEnd = stat.rfind(')');
    if (commEnd == std::string::npos) continue;
    // For "812 (a) b) S 1 812 812" the text after the last ')' gives state S, parent 1, group 812
    // and session 812. Splitting at the first ')' would read b) as the state.
    std::istringstream fields(stat.substr(commEnd + 1));
    char state = 0;
    long ppid = 0, group = 0, sid = 0;
    if (!(fields >> state >> ppid >> group >> sid)) continue;
    if (sid == session && state != 'Z' && state != 'X') members.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return members;
}

// Where tmux puts the socket of a server started with -L.
std::string DefaultSocketPath(const std::string& name) {
  const char* dir = getenv("TMUX_TMPDIR");
  const std::string base = dir != nullptr && *dir != 0 ? dir : "/tmp";
  return base + "/tmux-" + std::to_string(getuid()) + "/" + name;
}

}  // namespace

bool HaveTmux() { return Shell("command -v tmux >/dev/null").status == 0; }

TmuxPane::TmuxPane() {
  static std::atomic<int> serial{0};
  // Process id plus a counter gives each pane its own server, even when several panes or test
  // processes run at once.
  socket_ = "userlist-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

TmuxPane::~TmuxPane() { Kill(); }

void TmuxPane::Kill() {
  if (!started_) return;
  // Cleared first, so the destructor does nothing after an explicit Kill.
  started_ = false;
  Tmux({"kill-server"});
  if (paneSession_ > 0) {
    const int session = paneSession_;
    // Ending the server hangs up the pane's programs but does not wait for them. Waiting here
    // keeps them from running on into the next test; those that outlast the grace period are
    // killed.
    if (!WaitUntil([&] { return SessionMembers(session).empty(); }, kHangUpGrace, std::chrono::milliseconds(10))) {
      for (pid_t pid : SessionMembers(session)) kill(pid, SIGKILL);
      WaitUntil([&] { return SessionMembers(session).empty(); }, kKillGrace, std::chrono::milliseconds(10));
    }
  }
  std::error_code ignored;
  // The default path serves when Launch never learned the real one.
  std::filesystem::remove(socketPath_.empty() ? DefaultSocketPath(socket_) : socketPath_, ignored);
}

ShellResult TmuxPane::Tmux(const std::vector<std::string>& arguments) {
  // TMUX is removed from the environment so that a test run from inside tmux is not taken for a
  // nested session. Every argument is quoted, so key names and text reach tmux unchanged by the
  // shell.
  std::string command = "env -u TMUX tmux -L " + ShellQuote(socket_) + " -f " + ShellQuote(config_);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  return Shell(command);
}

bool TmuxPane::Start(const std::string& command) {
  // The EXIT: line puts the command's status on the screen for ExitStatus to find, and the sleep
  // keeps the pane open long enough to read it.
  return Launch(command + "; echo EXIT:$?; sleep 60", 80, 25);
}

bool TmuxPane::Launch(const std::string& command, int width, int height, const std::string& configFile) {
  config_ = configFile;
  // Set before tmux runs, so that Kill also cleans up after a failed start.
  started_ = true;
  if (Tmux({"new-session", "-d", "-s", kSession, "-x", std::to_string(width), "-y", std::to_string(height),
            command})
          .status != 0) {
    return false;
  }
  // A pane whose command ended at once is gone already, and so is this.
  std::istringstream facts(Display("#{pane_pid} #{socket_path}"));
  int pid = -1;
  std::string path;
  if (facts >> pid >> path) {
    // The pane's first process leads its own session, so its pid is also the session id that
    // SessionMembers looks for.
    paneSession_ = pid;
    socketPath_ = path;
  }
  return true;
}

std::string TmuxPane::Capture(bool attributes) {
  std::vector<std::string> arguments = {"capture-pane", "-p", "-t", kSession};
  if (attributes) arguments.push_back("-e");
  return Tmux(arguments).output;
}

std::string TmuxPane::Screen() {
  const std::string text = Capture();
  std::string trimmed;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    trimmed += row + "\n";
    start = end + 1;
  }
  return trimmed;
}

std::string TmuxPane::Display(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", "-t", kSession, format}).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", kSession};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

// With -l the text is typed literally; without it, a word such as Enter would be pressed as a key.
void TmuxPane::SendText(const std::string& text) { Tmux({"send-keys", "-t", kSession, "-l", text}); }

void TmuxPane::Resize(int width, int height) {
  Tmux({"resize-window", "-t", kSession, "-x", std::to_string(width), "-y", std::to_string(height)});
}

bool TmuxPane::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds poll) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tested before the clock, so it is checked at least once even with a zero
    // timeout.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(poll);
  }
}

bool TmuxPane::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeout);
}

int TmuxPane::ExitStatus() {
  const std::string screen = Screen();
  // The last match counts, in case the program printed EXIT: itself. Text after it that is not a
  // number makes stoi throw, which reads as not ended yet.
  const std::size_t at = screen.rfind("EXIT:");
  if (at == std::string::npos) return -1;
  try {
    return std::stoi(screen.substr(at + 5));
  } catch (const std::exception&) {
    return -1;
  }
}

int TmuxPane::WaitForExit(std::chrono::milliseconds timeout) {
  int status = -1;
  // Each poll stores its result in status, so a timeout returns the -1 of the last look.
  WaitUntil([&] { return (status = ExitStatus()) >= 0; }, timeout);
  return status;
}
