#include "door/status_bar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "door/door_state.h"
#include "door/text_ops.h"
#include "door/time_keeping.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kMaxPadWidth = 50;
constexpr std::uint16_t kBytesPerRow = 160;
constexpr std::uint32_t kBytesPerKb = 1000;
constexpr std::uint32_t kMaxKb = 999;  // "999kb" fills the five-character field
constexpr std::uint8_t kBlack = 0;

std::uint8_t BarForeground() { return door.nodeConfig.BarForeground(); }
std::uint8_t BarBackground() { return door.nodeConfig.BarBackground(); }

void WriteBarText(std::uint8_t column, std::uint8_t row, const ShortString& text) {
  WriteStatusText(column, row, text, BarForeground(), BarBackground());
}

// An amount in whole units, halves away from zero, without a decimal point.
// Formatted from the double, so amounts beyond any integer type still show.
ShortString WholeNumber(double amount) {
  double rounded = std::round(amount) + 0.0;  // + 0.0 turns -0 into 0
  // The largest double takes 309 digits and a sign, so 400 places hold any finite amount.
  char digits[400];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, 0);
  if (ec != std::errc()) return ShortString();
  return ShortString(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// An amount of 1234.5 with a count of 7 gives "UL:1235(7)" and blanks up to 19 characters. The two
// fields start at columns 43 and 62, so they meet without a gap and the second ends at column 80.
ShortString TransferField(std::string_view label, double amount, std::int32_t count) {
  return ShortString(label) + PadRight(WholeNumber(amount) + "(" + IntToStr(count) + ")", 16);
}

// Off shows as the small letter: 'S' - 'A' + 'a' is 's'. The capital must be A to Z.
char FlagLetter(bool on, char capital) { return on ? capital : static_cast<char>(capital - 'A' + 'a'); }

void DrawName() {
  std::uint8_t foreground = BarForeground();
  if (door.dropFile.PageRequest()) {
    // Adding 0x80 sets the blink bit of the attribute byte that WriteStatusText builds. The
    // blinking lasts in video memory until the name is drawn again with the page request cleared.
    foreground = static_cast<std::uint8_t>(door.nodeConfig.BarAlertForeground() + kBlinkBit);
  }
  WriteStatusText(1, 1, PadRight(door.dropFile.UserName(), 28), foreground, BarBackground());
  WriteBarText(1, 2, PadRight(door.dropFile.UserInfo(), 28));
}

void DrawSecurity() {
  WriteBarText(30, 1, "SecLvl:[" + PadRight(IntToStr(door.dropFile.SecurityLevel()), 3) + "]");
  WriteBarText(30, 2, "CnfAxs:[" + PadRight(UpperCase(door.dropFile.ConfAccess()), 3) + "]");
}

std::int32_t MinutesLeft() { return SecondsLeft() / 60; }

void DrawTimeLeft(std::int32_t minutes) { WriteBarText(43, 1, "Left: " + PadRight(IntToStr(minutes), 11)); }

void DrawFlags() {
  const DropFile& drop = door.dropFile;
  ShortString letters;
  letters += FlagLetter(IsAnsiCaller(), 'A');
  letters += FlagLetter(drop.FlagS(), 'S');
  letters += FlagLetter(drop.FlagC(), 'C');
  letters += FlagLetter(drop.CaptureOn(), 'Q');
  letters += FlagLetter(drop.FlagF(), 'F');
  WriteBarText(61, 1, "Flags:[" + letters + "-]");
}

std::uint32_t FreeKb() { return std::min(FreeHeapBytes() / kBytesPerKb, kMaxKb); }

void DrawFreeMemory(std::uint32_t kb) {
  WriteBarText(76, 1, PadLeft(IntToStr(static_cast<std::int32_t>(kb)) + "kb", 5));
}

// What the last refresh of the clock and the free memory drew, and the
// video memory's stamp after it. The refresh comes once a second and
// mostly finds its fields as it left them: with the same figures, the same
// colours and no cell changed since, there is nothing to compare or write.
struct Refresh {
  bool hasName = false;
  std::int32_t minutes = 0;
  std::uint32_t kb = 0;
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
  std::uint64_t cellStamp = 0;  // 0: none drawn
  bool operator==(const Refresh&) const = default;
};
Refresh lastRefresh;

void RefreshTimeAndMemory(bool hasName) {
  const TextMemoryPointer shown(kColourTextSegment);
  Refresh now{hasName, hasName ? MinutesLeft() : 0, FreeKb(), BarForeground(), BarBackground(), shown.CellStamp()};
  if (now.cellStamp != 0 && now == lastRefresh) return;
  if (hasName) DrawTimeLeft(now.minutes);
  DrawFreeMemory(now.kb);
  now.cellStamp = shown.CellStamp();
  lastRefresh = now;
}

void DrawTransfers() {
  const DropFile& drop = door.dropFile;
  WriteBarText(43, 2, TransferField("UL:", drop.UploadAmount(), drop.UploadCount()));
  WriteBarText(62, 2, TransferField("DL:", drop.DownloadAmount(), drop.DownloadCount()));
}

void FillBar(std::uint8_t foreground, std::uint8_t background) {
  ShortString blanks;
  blanks.SetLength(kScreenColumns);
  WriteStatusText(1, 1, blanks, foreground, background);
  WriteStatusText(1, 2, blanks, foreground, background);
}

}  // namespace

void DrawStatusBar(std::uint8_t mode) {
  bool hasName = !door.dropFile.UserName().Empty();
  switch (mode) {
    case barMode::Whole:
      DrawName();
      DrawSecurity();
      DrawTimeLeft(MinutesLeft());
      DrawFlags();
      DrawFreeMemory(FreeKb());
      DrawTransfers();
      break;
    case barMode::Names:
      DrawName();
      break;
    case barMode::TimeAndMemory:
      RefreshTimeAndMemory(hasName);
      break;
    case barMode::Paint:
      FillBar(BarForeground(), BarBackground());
      break;
    case barMode::Flags:
      DrawFlags();
      break;
    case barMode::Erase:
      FillBar(kBlack, kBlack);
      break;
    default:
      break;
  }
}

void WriteStatusText(std::uint8_t column, std::uint8_t row, const ShortString& text, std::uint8_t foreground,
                     std::uint8_t background) {
  // The bar is outside the console's window: straight into the colour text
  // memory, the cursor untouched. A cell that already holds what it is to
  // show is left alone: the bar's once-a-second refresh mostly writes what
  // is there, and a store would count as the program's activity and keep
  // its next wait for a key from sleeping at once.
  std::uint8_t attribute = static_cast<std::uint8_t>(background * 16 + foreground);
  const TextMemoryPointer shown(kColourTextSegment);
  for (std::size_t i = 0; i < text.Length(); ++i) {
    std::uint16_t offset = static_cast<std::uint16_t>((row - 1) * kBytesPerRow + (column - 1 + i) * 2);
    const auto cell = static_cast<std::uint16_t>(attribute << 8 | text[i]);
    if (std::uint16_t now = 0; shown.Read16(offset, now) && now == cell) continue;
    MemWrite16(kColourTextSegment, offset, cell);
  }
}

ShortString PadRight(const ShortString& text, std::uint8_t width) {
  width = std::min(width, kMaxPadWidth);
  ShortString result = text.Sub(0, width);
  result.SetLength(width);
  return result;
}

ShortString PadLeft(const ShortString& text, std::uint8_t width) {
  width = std::min(width, kMaxPadWidth);
  // Too long a text keeps its beginning, as in PadRight. This return also keeps the subtraction
  // below from going under zero.
  if (text.Length() >= width) return text.Sub(0, width);
  ShortString result;
  result.SetLength(width - text.Length());
  return result + text;
}

std::uint8_t WindowTop() { return door.dropFile.StatusBarOn() ? kFirstRowBelowBar : 1; }

void SetDoorWindow() {
  // Read before the window changes, because setting the window moves the cursor.
  std::uint8_t column = ConsoleColumn();
  std::uint8_t row = ConsoleRow();
  ConsoleSetWindow(1, WindowTop(), kScreenColumns, door.screenRows);
  ConsoleGoTo(column, row);
}

void ClearDoorWindow() {
  ConsoleClearWindow();
  door.cursorColumn = 1;
  // The engine cursor counts rows from the top of the screen, not of the window, so this is 3 and
  // not 1 while the bar is on.
  door.cursorRow = WindowTop();
  door.lineCount = 0;
}
