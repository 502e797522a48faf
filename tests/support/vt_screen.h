#pragma once
// What a terminal shows after a program's output, for tests that read a
// curses program's screen from its raw output: a frame drawn while the
// program was still writing is mended by a later one, so only the screen as
// a terminal keeps it tells what the sysop sees, not the bytes in order.
//
// Knows what ncurses sends an xterm-like terminal: cursor positioning and
// movement, erasing, character repeat, insert and delete, CR, LF, BS; colours
// and modes are ignored; a UTF-8 sequence is one cell.

#include <string>
#include <string_view>
#include <vector>

class VtScreen {
 public:
  VtScreen(int columns, int rows);

  void Feed(std::string_view bytes);

  // Row 1..rows, trailing blanks dropped.
  std::string Row(int row) const;
  // All rows joined by '\n'.
  std::string Text() const;

 private:
  void Put(const std::string& cell);
  void Csi(char final);
  int Param(std::size_t index, int fallback) const;
  void Clamp();

  int columns_, rows_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, column_ = 0;
  int savedRow_ = 0, savedColumn_ = 0;
  std::string last_ = " ";  // the cell a repeat copies
  // Parser: 0 text, 1 after ESC, 2 in a CSI, 3 after ESC and an
  // intermediate byte, 4 in a UTF-8 sequence.
  int state_ = 0;
  std::string params_;
  std::string utf8_;
  int utf8Left_ = 0;
};
