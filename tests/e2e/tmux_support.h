#pragma once
// Running a program in a detached tmux session and reading its screen back:
// characters, colours and the cursor as a terminal shows them.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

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

// A pane with no status line, so the pane is the whole window.
class TmuxSession {
 public:
  // The pane's programs are gone before the directory is removed.
  ~TmuxSession() { pane_.Kill(); }
  // A directory of the session's own for scripts and files.
  std::string Dir() const { return dir_.Root().string(); }
  // Runs the shell script text in a new pane of that size.
  bool Start(const std::string& script, int width = 80, int height = 25);
  CapturedScreen Capture();
  std::string Display(const std::string& format) { return pane_.Display(format); }
  void SendKeys(const std::vector<std::string>& keys) { pane_.SendKeys(keys); }
  void SendLiteral(const std::string& text) { pane_.SendText(text); }
  void Resize(int width, int height) { pane_.Resize(width, height); }
  // Polls the screen until `done` holds or about `timeoutMs` passed; the
  // last screen seen is left in `last`.
  bool WaitFor(const std::function<bool(const CapturedScreen&)>& done, CapturedScreen& last,
               int timeoutMs = 5000);

 private:
  ScratchDir dir_;
  TmuxPane pane_;
};
