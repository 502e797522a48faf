#include "tmux_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    unsetenv("TMUX");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveTmux() { return RunCommand({"tmux", "-V"}).status == 0; }

namespace {

// 256-colour index to our numbering: 0-15 as they are, beyond that unknown.
int PaletteColour(int index) { return index >= 0 && index < 16 ? index : 100 + index; }

void ApplySgr(const std::vector<int>& params, ScreenCell& pen) {
  if (params.empty()) {
    pen = ScreenCell{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen = ScreenCell{};
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 5 || p == 6) {
      pen.blink = true;
    } else if (p == 7) {
      pen.reverse = true;
    } else if (p == 22) {
      pen.bold = false;
    } else if (p == 25) {
      pen.blink = false;
    } else if (p == 27) {
      pen.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen.fg = p - 30;
    } else if (p == 39) {
      pen.fg = -1;
    } else if (p >= 40 && p <= 47) {
      pen.bg = p - 40;
    } else if (p == 49) {
      pen.bg = -1;
    } else if (p >= 90 && p <= 97) {
      pen.fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen.bg = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen.fg : pen.bg) = PaletteColour(params[i + 2]);
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      (p == 38 ? pen.fg : pen.bg) = 1000;  // a direct colour: none of ours
      i += 4;
    }
  }
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

CapturedScreen ParseCapture(const std::string& text) {
  CapturedScreen screen(1);
  ScreenCell pen;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      screen.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      std::vector<int> params;
      int value = 0;
      bool haveValue = false;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';' || text[j] == ':')) {
        if (text[j] == ';' || text[j] == ':') {
          params.push_back(value);
          value = 0;
          haveValue = false;
        } else {
          value = value * 10 + (text[j] - '0');
          haveValue = true;
        }
        ++j;
      }
      if (haveValue || !params.empty()) params.push_back(value);
      if (j < text.size() && text[j] == 'm') ApplySgr(params, pen);
      i = j + 1;
      continue;
    }
    if (c == 0x1B) {  // some other escape: skip it and its final byte
      i += 2;
      continue;
    }
    const std::size_t n = Utf8Length(c);
    ScreenCell cell = pen;
    cell.glyph = text.substr(i, n);
    screen.back().push_back(cell);
    i += n;
  }
  if (!screen.empty() && screen.back().empty()) screen.pop_back();
  return screen;
}

std::string RowText(const CapturedScreen& screen, std::size_t row) {
  if (row >= screen.size()) return {};
  std::string text;
  for (const ScreenCell& cell : screen[row]) text += cell.glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

ScreenCell CellAt(const CapturedScreen& screen, std::size_t row, std::size_t column) {
  if (row >= screen.size() || column >= screen[row].size()) return ScreenCell{};
  return screen[row][column];
}

TmuxSession::TmuxSession() {
  static std::atomic<int> counter{0};
  socket_ = "ul-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::string pattern = ::testing::TempDir() + "/ul-e2e-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) dir_ = buffer.data();
}

TmuxSession::~TmuxSession() {
  if (started_) RunCommand(Tmux({"kill-server"}));
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> TmuxSession::Tmux(std::vector<std::string> args) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", dir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool TmuxSession::Start(const std::string& script, int width, int height) {
  if (dir_.empty()) return false;
  {
    std::ofstream conf(dir_ + "/tmux.conf");
    // No status line, so the pane is the whole window.
    conf << "set -g status off\n"
            "set -g escape-time 0\n"
            "set -g monitor-bell on\n";
    std::ofstream run(dir_ + "/run.sh");
    run << script;
    if (!conf || !run) return false;
  }
  const CommandResult r = RunCommand(Tmux({"new-session", "-d", "-s", "probe", "-x", std::to_string(width),
                                           "-y", std::to_string(height), "sh " + dir_ + "/run.sh"}));
  started_ = true;
  return r.status == 0;
}

CapturedScreen TmuxSession::Capture() {
  return ParseCapture(RunCommand(Tmux({"capture-pane", "-p", "-e", "-t", "probe"})).out);
}

std::string TmuxSession::Display(const std::string& format) {
  std::string out = RunCommand(Tmux({"display-message", "-p", "-t", "probe", format})).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "probe"};
  args.insert(args.end(), keys.begin(), keys.end());
  RunCommand(Tmux(args));
}

void TmuxSession::SendLiteral(const std::string& text) {
  RunCommand(Tmux({"send-keys", "-t", "probe", "-l", text}));
}

void TmuxSession::Resize(int width, int height) {
  RunCommand(Tmux({"resize-window", "-t", "probe", "-x", std::to_string(width), "-y", std::to_string(height)}));
}

bool TmuxSession::WaitFor(const std::function<bool(const CapturedScreen&)>& done, CapturedScreen& last,
                          int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    last = Capture();
    if (done(last)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
