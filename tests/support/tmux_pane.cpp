#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

constexpr const char* kSession = "pane";

}  // namespace

bool HaveTmux() { return Shell("command -v tmux >/dev/null").status == 0; }

TmuxPane::TmuxPane() {
  static std::atomic<int> serial{0};
  socket_ = "userlist-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

TmuxPane::~TmuxPane() {
  if (started_) Tmux({"kill-server"});
}

ShellResult TmuxPane::Tmux(const std::vector<std::string>& arguments) {
  std::string command = "env -u TMUX tmux -L " + ShellQuote(socket_) + " -f " + ShellQuote(config_);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  return Shell(command);
}

bool TmuxPane::Start(const std::string& command) {
  return Launch(command + "; echo EXIT:$?; sleep 60", 80, 25);
}

bool TmuxPane::Launch(const std::string& command, int width, int height, const std::string& configFile) {
  config_ = configFile;
  started_ = true;
  return Tmux({"new-session", "-d", "-s", kSession, "-x", std::to_string(width), "-y", std::to_string(height),
               command})
             .status == 0;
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

void TmuxPane::SendText(const std::string& text) { Tmux({"send-keys", "-t", kSession, "-l", text}); }

void TmuxPane::Resize(int width, int height) {
  Tmux({"resize-window", "-t", kSession, "-x", std::to_string(width), "-y", std::to_string(height)});
}

bool TmuxPane::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds poll) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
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
  WaitUntil([&] { return (status = ExitStatus()) >= 0; }, timeout);
  return status;
}
