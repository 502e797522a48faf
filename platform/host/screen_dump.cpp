/*
 * Turns video memory cells into SGR escapes and characters in a buffer the caller supplies. A
 * first pass finds the last row with something visible; a second writes the rows down to it
 * through Writer, which carries the buffer, its limit and the length so far. The colour state
 * starts afresh on each row, so no row depends on the one before.
 */
#include "platform/host/screen_dump.h"

#include "platform/host/cp437.h"
#include "platform/pc/text_video_ram.h"

namespace {

constexpr std::uint8_t kBackgroundBits = 0x70;
constexpr std::uint8_t kBrightBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;
// ANSI colour index of each PC colour 0-7.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

class Writer {
 public:
  Writer(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(char c) {
    // Once the buffer is full, further characters are dropped and the length stays at the
    // capacity, so callers need no check of their own.
    if (length_ < capacity_) out_[length_++] = c;
  }
  void Put(const char* text) {
    while (*text) Put(*text++);
  }
  std::size_t Length() const { return length_; }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

bool BlankCharacter(std::uint8_t c) { return c == 0x00 || c == 0x20 || c == 0xFF; }

// A blank on a black background: nothing to see, whatever the foreground.
bool ShowsNothing(std::uint16_t cell) {
  const auto c = static_cast<std::uint8_t>(cell);
  const auto a = static_cast<std::uint8_t>(cell >> 8);
  return BlankCharacter(c) && (a & kBackgroundBits) == 0;
}

// The leading 0 clears bold and blink left by the previous attribute. Example: 0x1E (foreground 6,
// bright, background 1) gives "0;93;44" with sixteen colours, else "0;33;44;1".
void PutAttribute(Writer& w, std::uint8_t a, const ScreenDumpStyle& style) {
  const int fg = a & 0x07;
  const int bg = (a & kBackgroundBits) >> 4;
  w.Put("\x1b[0;");
  if ((a & kBrightBit) && style.sixteenColours) {
    w.Put('9');
  } else {
    w.Put('3');
  }
  w.Put(kAnsiDigit[fg]);
  w.Put(";4");
  w.Put(kAnsiDigit[bg]);
  if ((a & kBrightBit) && !style.sixteenColours) w.Put(";1");
  if (a & kBlinkBit) w.Put(";5");
  w.Put('m');
}

}  // namespace

std::size_t FormatScreenDump(const TextVideoRam& video, const ScreenDumpStyle& style, char* out,
                             std::size_t capacity) {
  Writer w(out, capacity);
  const int rows = video.Rows();
  int columns = style.width;
  if (columns > TextVideoRam::kColumns) columns = TextVideoRam::kColumns;
  if (columns < 1) columns = 1;

  int lastRow = -1;
  for (int r = 0; r < rows; ++r) {
    // Looks at the full width, not the cut one: a row with text only beyond the cut still counts
    // and comes out empty.
    for (int c = 0; c < TextVideoRam::kColumns; ++c) {
      if (!ShowsNothing(video.Cell(r, c))) {
        lastRow = r;
        break;
      }
    }
  }

  for (int r = 0; r <= lastRow; ++r) {
    int end = columns;
    while (end > 0 && ShowsNothing(video.Cell(r, end - 1))) --end;
    // No attribute byte equals -1, so the first cell written sets its colours; an empty row keeps
    // -1 and needs no reset.
    int current = -1;
    for (int c = 0; c < end; ++c) {
      const std::uint16_t cell = video.Cell(r, c);
      const auto a = static_cast<std::uint8_t>(cell >> 8);
      if (a != current) {
        PutAttribute(w, a, style);
        current = a;
      }
      const auto ch = static_cast<std::uint8_t>(cell);
      if (style.utf8) {
        char bytes[4];
        const std::size_t n = EncodeUtf8(Cp437Glyph(ch), bytes);
        for (std::size_t i = 0; i < n; ++i) w.Put(bytes[i]);
      } else {
        w.Put(Cp437AsciiFallback(ch));
      }
    }
    if (current != -1) w.Put("\x1b[0m");
    w.Put("\r\n");
  }
  return w.Length();
}
