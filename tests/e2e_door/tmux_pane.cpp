/*
 * Drives a program in a detached tmux pane by running one tmux command line per operation through
 * popen. Start launches the command with its exit status echoed after it; the waits then poll
 * captured screens for text, and WaitForExit reads the status back from that echo. The calls on
 * one pane share its socket name, so they reach the same server.
 */
#include "tmux_pane.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

std::string ShellQuote(const std::string& text) {
  // A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ShellResult Shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) result.output.append(chunk, n);
  const int raw = pclose(pipe);
  // Status stays -1 when the shell was ended by a signal, so that never passes for an exit code.
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

bool HaveTmux() { return Shell("command -v tmux >/dev/null").status == 0; }

TmuxPane::TmuxPane() {
  static int serial = 0;
  // Process id plus counter keeps panes apart, both within one test program and between programs
  // running at once.
  socket_ = "userlist-h8-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

TmuxPane::~TmuxPane() {
  if (started_) Tmux("kill-server");
}

std::string TmuxPane::Tmux(const std::string& arguments) {
  return Shell("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + arguments).output;
}

bool TmuxPane::Start(const std::string& command) {
  // The pane stays after the end, so the last screen can be read.
  const std::string script = command + "; echo EXIT:$?; sleep 60";
  const ShellResult run =
      Shell("env -u TMUX tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 " + ShellQuote(script));
  // With -d tmux returns at once, so this tells that the session began, not how the command fared.
  started_ = run.status == 0;
  return started_;
}

std::string TmuxPane::Screen() {
  std::string text = Tmux("capture-pane -p");
  std::string trimmed;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, which erases the whole row.
    row.erase(row.find_last_not_of(' ') + 1);
    trimmed += row + "\n";
    start = end + 1;
  }
  return trimmed;
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) {
  std::string arguments = "send-keys";
  for (const std::string& key : keys) arguments += " " + key;
  Tmux(arguments);
}

void TmuxPane::SendText(const std::string& text) { Tmux("send-keys -l " + ShellQuote(text)); }

bool TmuxPane::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int TmuxPane::WaitForExit(std::chrono::milliseconds timeout) {
  if (!WaitFor("EXIT:", timeout)) return -1;
  const std::string screen = Screen();
  // The last match counts, as the program's own output may hold the same text earlier.
  const std::size_t at = screen.rfind("EXIT:");
  return std::stoi(screen.substr(at + 5));
}
