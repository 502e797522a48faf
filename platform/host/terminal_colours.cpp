#include "platform/host/terminal_colours.h"

namespace {

namespace attr {
constexpr std::uint8_t Foreground = 0x0F;
constexpr std::uint8_t ForegroundColour = 0x07;
constexpr std::uint8_t Bright = 0x08;
constexpr std::uint8_t Background = 0x70;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t Blink = 0x80;
// MDA: foreground 1 on black underlines; 70h is reverse video; 00h and 08h
// show nothing.
constexpr std::uint8_t MonoColourBits = 0x77;
constexpr std::uint8_t MonoUnderline = 0x01;
constexpr std::uint8_t MonoReverse = 0x70;
}  // namespace attr

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) in
// curses numbering (black, red, green, yellow, blue, magenta, cyan, white).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr short kBrightOffset = 8;
constexpr int kPairsEightExplicit = 1 + 8 * 8;
constexpr int kPairsEight = 8 * 8;
constexpr int kLightGrey = 7;

short PairFor(int foreground, int background, const TerminalPalette& palette) {
  if (!palette.colour) return 0;
  if (palette.sixteen) return static_cast<short>(1 + background * 16 + foreground);
  const int fg = foreground & attr::ForegroundColour;
  // With exactly 64 pairs, pair 0 (white on black for curses, as we never
  // ask for the terminal's own default colours) serves light grey on black,
  // so every pair fits.
  if (palette.pairZeroIsGrey) return static_cast<short>(background * 8 + (fg ^ kLightGrey));
  return static_cast<short>(1 + background * 8 + fg);
}

// The pair of `foreground` on `background`, given to curses the first time.
short DefinedPair(int foreground, int background, TerminalPalette& palette) {
  const short pair = PairFor(foreground, background, palette);
  if (pair == 0 || palette.defined[static_cast<std::size_t>(pair)]) return pair;
  palette.defined.set(static_cast<std::size_t>(pair));
  // With eight colours a bright foreground shares its pair with the plain
  // one, and is made bold.
  short cursesFg = kCursesColour[foreground & attr::ForegroundColour];
  if (palette.sixteen && (foreground & attr::Bright)) cursesFg = static_cast<short>(cursesFg + kBrightOffset);
  init_pair(pair, cursesFg, kCursesColour[background]);
  return pair;
}

}  // namespace

TerminalPalette SetUpColourPairs() {
  TerminalPalette palette;
  if (!has_colors() || start_color() == ERR) return palette;
  if (COLORS >= 16 && COLOR_PAIRS >= TerminalPalette::kPairs) {
    palette.colour = true;
    palette.sixteen = true;
  } else if (COLORS >= 8 && COLOR_PAIRS >= kPairsEightExplicit) {
    palette.colour = true;
  } else if (COLORS >= 8 && COLOR_PAIRS >= kPairsEight) {
    palette.colour = true;
    palette.pairZeroIsGrey = true;
  }
  return palette;
}

attr_t CellRendition(std::uint8_t attribute, TerminalPalette& palette, bool monochrome, short& pair,
                     bool& invisible) {
  attr_t rendition = A_NORMAL;
  invisible = false;
  if (attribute & attr::Blink) rendition |= A_BLINK;
  if (monochrome) {
    const std::uint8_t bits = attribute & attr::MonoColourBits;
    pair = DefinedPair(kLightGrey, 0, palette);
    if (bits == attr::MonoReverse) rendition |= A_REVERSE;
    else if (bits == 0) invisible = true;
    else if (bits == attr::MonoUnderline) rendition |= A_UNDERLINE;
    if (attribute & attr::Bright) rendition |= A_BOLD;
    return rendition;
  }
  const int foreground = attribute & attr::Foreground;
  const int background = (attribute & attr::Background) >> attr::BackgroundShift;
  pair = DefinedPair(foreground, background, palette);
  if (!palette.sixteen && (foreground & attr::Bright)) rendition |= A_BOLD;
  if (!palette.colour && background != 0) rendition |= A_REVERSE;
  return rendition;
}
