#pragma once
// Running a program in a detached tmux session and reading its screen back:
// characters, colours and the cursor as a terminal shows them.

#include <functional>
#include <string>
#include <vector>

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
};

// Runs argv (no shell) with TMUX unset; standard output collected.
CommandResult RunCommand(const std::vector<std::string>& argv);
bool HaveTmux();

// One cell as captured: -1 is the terminal's default colour; colours 8-15
// are the bright ones however the terminal was told.
struct ScreenCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};
using CapturedScreen = std::vector<std::vector<ScreenCell>>;

// Parses `capture-pane -p -e` output (attributes carry across lines).
CapturedScreen ParseCapture(const std::string& text);
// The row's glyphs, trailing blanks dropped; "" past the last row.
std::string RowText(const CapturedScreen& screen, std::size_t row);
ScreenCell CellAt(const CapturedScreen& screen, std::size_t row, std::size_t column);

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // A directory of the session's own for scripts and files.
  const std::string& Dir() const { return dir_; }
  // Runs the shell script text in a new pane of that size.
  bool Start(const std::string& script, int width = 80, int height = 25);
  CapturedScreen Capture();
  std::string Display(const std::string& format);
  void SendKeys(const std::vector<std::string>& keys);
  void SendLiteral(const std::string& text);
  void Resize(int width, int height);
  // Polls the screen until `done` holds or about `timeoutMs` passed; the
  // last screen seen is left in `last`.
  bool WaitFor(const std::function<bool(const CapturedScreen&)>& done, CapturedScreen& last,
               int timeoutMs = 5000);

 private:
  std::vector<std::string> Tmux(std::vector<std::string> args) const;
  std::string socket_;
  std::string dir_;
  bool started_ = false;
};
