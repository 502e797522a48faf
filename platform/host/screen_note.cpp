/*
 * Writes a note cell by cell into video memory, starting from the cursor's row. NextRow returns
 * the row to go on with and has ScrollUp free the bottom one when needed, so the row stays on the
 * screen. The cursor is left at the start of the row after the note.
 */
#include "platform/host/screen_note.h"

#include <cstdint>

#include "platform/pc/text_video_ram.h"

namespace {

constexpr std::uint16_t kNormalAttribute = 0x07;  // light grey on black
constexpr std::uint16_t kBlank = kNormalAttribute << 8 | ' ';

void ScrollUp(TextVideoRam& video) {
  // From the top down, so that each row is copied before it is overwritten.
  for (int row = 1; row < video.Rows(); ++row) {
    for (int column = 0; column < TextVideoRam::kColumns; ++column) {
      video.SetCell(row - 1, column, video.Cell(row, column));
    }
  }
  for (int column = 0; column < TextVideoRam::kColumns; ++column) video.SetCell(video.Rows() - 1, column, kBlank);
}

// Moves to the start of the next row, scrolling at the bottom.
int NextRow(TextVideoRam& video, int row) {
  if (row + 1 < video.Rows()) return row + 1;
  ScrollUp(video);
  return video.Rows() - 1;
}

}  // namespace

void ShowScreenNote(TextVideoRam& video, std::string_view text) {
  int row = video.CursorRow();
  int column = video.CursorColumn();
  if (row < 0 || row >= video.Rows()) row = video.Rows() - 1;
  // A note starts a line of its own.
  if (column > 0) row = NextRow(video, row);
  column = 0;
  for (char c : text) {
    // Wraps only when another character is due, so text that exactly fills a row adds no blank
    // one.
    if (column == TextVideoRam::kColumns) {
      row = NextRow(video, row);
      column = 0;
    }
    video.SetCell(row, column++, static_cast<std::uint16_t>(kNormalAttribute << 8 | static_cast<std::uint8_t>(c)));
  }
  for (int rest = column; rest < TextVideoRam::kColumns; ++rest) video.SetCell(row, rest, kBlank);
  video.SetCursor(NextRow(video, row), 0);
}
