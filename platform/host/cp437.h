#pragma once
// Code page 437 as the PC's character generator draws it, and the way back
// from what a sysop types on a Unicode terminal.

#include <cstddef>
#include <cstdint>
#include <optional>

// The glyph the PC shows for a byte in video memory, control range included
// (a PC draws 01h as a smiley, not as a control). 00h and FFh are blanks.
char32_t Cp437Glyph(std::uint8_t byte);

// The byte of code page 437 that shows this character, for typed input.
// Only the printable range 20h-7Eh and 80h-FFh are answered: the glyphs of
// the control range would arrive as control keys, so they are not typed.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// The character a byte stands for in text a Unicode terminal receives over
// a line: 00h-1Fh stay the controls they are there, 7Fh is the house and
// FFh the no-break space (which is what the PC's blank at FFh is in text).
char32_t Cp437TextCharacter(std::uint8_t byte);

// The way back for text from such a terminal: ASCII as it is (controls and
// DEL included), the house as 7Fh, the characters of 80h-FFh; none for the
// rest, the glyphs of the control range among them (they would arrive as
// controls).
std::optional<std::uint8_t> Cp437TextByte(char32_t c);

// A plain character the terminal can show in place of the glyph when the
// locale is not UTF-8 (box drawing as + - |, shades as #, the rest as ?).
char Cp437AsciiFallback(std::uint8_t byte);

// UTF-8 for one code point into out (room for 4); returns the byte count.
std::size_t EncodeUtf8(char32_t c, char* out);
