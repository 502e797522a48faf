#pragma once
// The built door in a detached 80x25 tmux pane of a server of its own: keys
// sent as the sysop types them, the screen read back as text.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

bool HaveTmux();

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs the shell command in the pane; "EXIT:<status>" follows its end.
  bool Start(const std::string& command);
  // The pane's rows, trailing blanks dropped, joined by '\n'.
  std::string Screen();
  // Key names as tmux knows them ("F1", "M-x", "Enter").
  void SendKeys(const std::vector<std::string>& keys);
  void SendText(const std::string& text);
  // Polls the screen until it holds `text`; false after the timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The door's exit status once "EXIT:" shows, else -1 after the timeout.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::string Tmux(const std::string& arguments);
  std::string socket_;
  bool started_ = false;
};

// Single quotes for sh.
std::string ShellQuote(const std::string& text);

struct ShellResult {
  int status = -1;
  std::string output;
};
ShellResult Shell(const std::string& command);
