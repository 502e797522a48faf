#pragma once
// PC text attributes as curses renditions. Runs on the sysop terminal's
// thread only (it calls ncurses).

#include <curses.h>

#include <cstdint>

struct TerminalPalette {
  bool colour = false;    // the terminal has colours at all
  bool sixteen = false;   // 16 foregrounds as colours of their own (else bright = bold)
  bool pairZeroIsGrey = false;  // only 64 pairs: light grey on black is pair 0
};

// Starts colour on the current screen and defines one pair per
// foreground/background combination the PC can show.
TerminalPalette SetUpColourPairs();

// The rendition of one attribute byte: curses attributes, and the pair in
// `pair`. `monochrome`: the adapter is an MDA (mode 7), whose attribute bits
// mean underline, reverse and invisible rather than colours. `invisible` is
// set when the cell must be drawn blank.
attr_t CellRendition(std::uint8_t attribute, const TerminalPalette& palette, bool monochrome,
                     short& pair, bool& invisible);
