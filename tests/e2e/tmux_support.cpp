/*
 * Runs a script in a tmux pane and turns captures of that pane into rows of cells with glyph,
 * colours and attributes. Start writes the files and launches the pane; after that WaitFor
 * captures and parses until a condition holds. The parser walks the text with one pen, which
 * colour sequences change and each glyph copies, so attributes carry over from row to row.
 */
#include "tmux_support.h"

#include <chrono>

namespace {

// 256-colour index to our numbering: 0-15 as they are, beyond that unknown.
int PaletteColour(int index) { return index >= 0 && index < 16 ? index : 100 + index; }

// Applies the codes from left to right, so 1;34 gives bold with colour 4, and a later 0 clears
// both. Codes without a branch leave the pen as it is.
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
      // Steps over the 5 and the index: in 38;5;12 the 5 would otherwise be read as blink.
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      (p == 38 ? pen.fg : pen.bg) = 1000;  // a direct colour: none of ours
      i += 4;
    }
  }
}

// A byte that cannot lead a sequence counts as one, so the parser always moves forward.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

CapturedScreen ParseCapture(const std::string& text) {
  // One row exists from the start, so back() is valid before any newline.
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
      // An empty last parameter counts as 0 after a separator, so "1;" gives 1, 0. With no digits
      // or separators the list stays empty, which ApplySgr takes as a reset.
      if (haveValue || !params.empty()) params.push_back(value);
      if (j < text.size() && text[j] == 'm') ApplySgr(params, pen);
      // Skips the final byte too, so sequences that end in something other than 'm' leave no
      // glyphs.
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
  // A closing newline opens a row that is not on the screen. Blank rows in between stay, which
  // keeps the row numbers right.
  if (!screen.empty() && screen.back().empty()) screen.pop_back();
  return screen;
}

// Trailing spaces are dropped, so padding does not matter in comparisons; a row past the end reads
// as empty.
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

bool TmuxSession::Start(const std::string& script, int width, int height) {
  if (!dir_.Ok()) return false;
  const std::string config = dir_.Path("tmux.conf");
  // With no status line the pane gets the full height, and with no escape delay a lone Escape key
  // is passed on at once.
  if (!dir_.Write("tmux.conf",
                  "set -g status off\n"
                  "set -g escape-time 0\n"
                  "set -g monitor-bell on\n") ||
      !dir_.Write("run.sh", script)) {
    return false;
  }
  return pane_.Launch("sh " + ShellQuote(dir_.Path("run.sh")), width, height, config);
}

CapturedScreen TmuxSession::Capture() { return ParseCapture(pane_.Capture(true)); }

// Each try overwrites last before done sees it, so after a timeout it still holds the latest
// screen for a failure message.
bool TmuxSession::WaitFor(const std::function<bool(const CapturedScreen&)>& done, CapturedScreen& last,
                          int timeoutMs) {
  return TmuxPane::WaitUntil(
      [&] {
        last = Capture();
        return done(last);
      },
      std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(10));
}
