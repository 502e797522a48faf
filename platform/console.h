#pragma once
// The console: a text window over the screen, written through video memory
// and the hardware cursor. Positions are 1-based; columns and rows given to
// and returned by the window calls are relative to the window.

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

// Start-up of the console (first of the modules): takes the screen size from
// the video mode, window = whole screen, attribute 07h, cursor where the BIOS
// has it.
void ConsoleInit();

// Window in absolute screen coordinates; invalid windows are ignored. Setting
// it puts the cursor at the window's top left.
void ConsoleSetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
void ConsoleClearWindow();  // blanks in the current attribute, cursor to top left
void ConsoleClearToEol();   // from the cursor to the window's right edge
void ConsoleGoTo(std::uint8_t column, std::uint8_t row);  // ignored outside the window
std::uint8_t ConsoleColumn();   // within the window
std::uint8_t ConsoleRow();      // within the window
std::uint8_t ConsoleLastRow();  // the window's bottom row, absolute (25, 43, 50 ...)
std::uint8_t ConsoleScreenRows();

// Writes through the window: CR, LF, BS and BEL are obeyed (BEL rings the
// sysop terminal's bell); other bytes are shown as CP437 glyphs; the text wraps
// at the window's right edge and the window scrolls up at its bottom.
void ConsoleWriteChar(std::uint8_t c);
void ConsoleWrite(std::string_view text);
void ConsoleWrite(const ShortString& text);
void ConsoleWrite(const char* text);  // a literal would fit both of the above
void ConsoleWriteLine(std::string_view text = {});  // text, then CR LF
void ConsoleWriteLine(const ShortString& text);
void ConsoleWriteLine(const char* text);

// The current text attribute: foreground bits 0-3, background bits 4-6,
// blink bit 7. A foreground f gives (attr AND 70h) OR f, which also clears
// blink; a background b gives (attr AND 8Fh) OR (b << 4).
std::uint8_t ConsoleAttr();
void ConsoleSetAttr(std::uint8_t attr);
void ConsoleSetForeground(std::uint8_t colour);  // 0-15; 16-31 also set blink
void ConsoleSetBackground(std::uint8_t colour);  // 0-7
void ConsoleSetBright(bool on);  // bit 3
void ConsoleSetBlink(bool on);   // bit 7
