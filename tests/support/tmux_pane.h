#pragma once
// A program in a detached tmux pane, on a tmux server of its own (its socket
// is named for this process and this pane, so tests may run side by side):
// keys sent as a user types them, the screen read back. The server ends with
// the object, and the object with the programs of the pane and the server's
// socket file: files the pane still writes as it goes are written before the
// test removes its folder.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/shell_run.h"

bool HaveTmux();

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs the shell command in an 80x25 window with tmux's defaults (its
  // status line takes the last row); "EXIT:<status>" follows the command's
  // end, and the pane stays so that the last screen can be read.
  bool Start(const std::string& command);
  // Runs the shell command as it stands in a window of the size, the server
  // set up by the tmux configuration file given.
  bool Launch(const std::string& command, int width, int height, const std::string& configFile = "/dev/null");

  // What capture-pane prints; with `attributes`, the colour sequences too.
  std::string Capture(bool attributes = false);
  // The pane's rows, trailing blanks dropped, each ended by '\n'.
  std::string Screen();
  // A tmux format ("#{cursor_x}") as it stands for the pane now.
  std::string Display(const std::string& format);
  // Key names as tmux knows them ("F1", "M-x", "Enter").
  void SendKeys(const std::vector<std::string>& keys);
  // The characters as they stand, typed one after another.
  void SendText(const std::string& text);
  void Resize(int width, int height);
  // Ends the server, waits until every program of the pane is gone (those
  // that outlive their hang-up by seconds are killed) and removes the
  // server's socket. The destructor does it if nothing did before.
  void Kill();

  // Asks `done` every `poll` until it holds (true) or `timeout` passed (false).
  static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(50));
  // Polls the screen until it holds `text`; false after the timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The status after "EXIT:" on the screen, -1 while that does not show.
  int ExitStatus();
  // The command's exit status once "EXIT:" shows, else -1 after the timeout.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  ShellResult Tmux(const std::vector<std::string>& arguments);
  std::string socket_;
  std::string socketPath_;  // the socket file, as the server names it
  int paneSession_ = -1;    // the pane's first program leads a session of its own
  std::string config_ = "/dev/null";
  bool started_ = false;
};
