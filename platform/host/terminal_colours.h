#pragma once
// PC text attributes as curses renditions. Runs on the sysop terminal's
// thread only (it calls ncurses).

#include <curses.h>

#include <bitset>
#include <cstdint>

struct TerminalPalette {
  static constexpr int kPairs = 1 + 16 * 8;
  bool colour = false;    // the terminal has colours at all
  bool sixteen = false;   // 16 foregrounds as colours of their own (else bright = bold)
  bool pairZeroIsGrey = false;  // only 64 pairs: light grey on black is pair 0
  std::bitset<kPairs> defined;  // the pairs curses has been given
};

// Starts colour on the current screen. There is one pair per
// foreground/background combination the PC can show, each given to curses
// when a cell first needs it: curses files every pair it is given, and all
// of them at the start cost the sysop's first screen about 0.04 ms.
TerminalPalette SetUpColourPairs();

// The rendition of one attribute byte: curses attributes, and the pair in
// `pair` (given to curses now if it has not been). `monochrome`: the
// adapter is an MDA (mode 7), whose attribute bits mean underline, reverse
// and invisible rather than colours. `invisible` is set when the cell must
// be drawn blank.
attr_t CellRendition(std::uint8_t attribute, TerminalPalette& palette, bool monochrome, short& pair,
                     bool& invisible);
