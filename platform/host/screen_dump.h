#pragma once
// The last screen as text for the shell's terminal once the sysop terminal
// is given back: ncurses drew on the alternate screen, which goes away, and
// the sysop should still read what the door showed last (as on DOS).

#include <cstddef>
#include <cstdint>

class TextVideoRam;

struct ScreenDumpStyle {
  int width = 80;             // cut rows to the terminal's width
  bool sixteenColours = true; // bright foregrounds as 90-97, else as bold
  bool utf8 = true;           // glyphs as UTF-8, else the ASCII stand-ins
};

// Room that always suffices for a screen of `rows` rows.
constexpr std::size_t ScreenDumpCapacity(int rows) {
  return static_cast<std::size_t>(rows) * (80 * 20 + 16) + 16;
}

// Rows from the top to the last one that shows anything, each with SGR
// colours where the attribute changes, trailing blanks dropped, ended by an
// attribute reset and CR LF. Allocates nothing and takes no lock, so the
// crash handler may call it. Returns the bytes written (never past capacity).
std::size_t FormatScreenDump(const TextVideoRam& video, const ScreenDumpStyle& style, char* out,
                             std::size_t capacity);
