#pragma once
// The video unit: text written straight into the text-mode video memory of
// page 0, 80 columns, two bytes a cell (character, then attribute), with the
// display adapter found at start-up and, on a CGA, every access timed to a
// retrace so the screen shows no snow.
//
// Rows and columns are 1-based and count from the top left of the physical
// screen. A write that would touch a cell off the screen is refused as a
// whole: nothing is written and the call returns false. Off the screen means
// column 0 or beyond 80, row 0, or any cell past the last full row of the
// video memory (a text continues from column 80 into the next row, so a long
// text at the bottom can run off the end).

#include <cstdint>
#include <string_view>

// Adapter classes as DetectAdapter reports them.
namespace adapterClass {
constexpr std::uint8_t Mda = 0;
constexpr std::uint8_t Cga = 1;
constexpr std::uint8_t Ega = 2;
constexpr std::uint8_t Mcga = 3;
constexpr std::uint8_t Vga = 4;
}  // namespace adapterClass

constexpr std::uint8_t kMonoTextMode = 7;

struct VideoUnit {
  std::uint16_t textSegment = 0xB800;  // B000h in mode 7, B800h otherwise
  std::uint8_t waitRetrace = 0;        // 1 on a CGA
  std::uint8_t adapterClass = 0;       // DetectAdapter's result
  std::uint8_t videoMode = 0;          // as read by the latest GetVideoMode
};

extern VideoUnit videoUnit;

// Start-up: segment from the mode, retrace wait from the adapter.
void VideoInit();

// INT 10h AH=0Fh; stores the mode in videoUnit.videoMode.
std::uint8_t GetVideoMode();

// Classifies the adapter (VGA 4, MCGA 3, active EGA 2, else CGA 1 or MDA 0
// by the mode); stores it in videoUnit.adapterClass.
std::uint8_t DetectAdapter();

// Each character with the attribute, in consecutive cells from (column, row).
// A ShortString is passed as its View().
bool PutVideoText(std::string_view text, std::uint8_t row, std::uint8_t column, std::uint8_t attribute);

// Only the character bytes of consecutive cells; their attributes stay.
bool PutVideoChars(std::string_view text, std::uint8_t row, std::uint8_t column);

// Only the attribute bytes of count consecutive cells.
bool PutVideoAttr(std::uint16_t count, std::uint8_t row, std::uint8_t column, std::uint8_t attribute);

// Copies count character/attribute words out of video memory from byte
// offset `sourceOffset` of textSegment. Refused (false) when the words would
// run past the end of video memory.
bool CopyFromVideo(std::uint16_t sourceOffset, std::uint16_t* destination, std::uint16_t count);

// Copies count words into video memory at byte offset `destinationOffset`.
bool CopyToVideo(const std::uint16_t* source, std::uint16_t destinationOffset, std::uint16_t count);
