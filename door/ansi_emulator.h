#pragma once
// The local copy of text sent with ANSI sequences: a small state machine
// (door.ansiState, door.ansiParams) that obeys the sequences on the console.
// Nothing is sent from here: the caller's terminal has the bytes already.

#include <cstdint>

// One byte of the text sent. ESC [ starts a sequence and ESC with anything
// else is swallowed; a form feed clears the door's window (ClearDoorWindow);
// any other byte outside a sequence is written to the console. In a
// sequence digits and ';' are kept as parameters (the first 10), and the
// byte that ends it carries out H or f (cursor position), A to D (cursor
// moves within 80 x 25), J with a 2 among its parameters (ClearDoorWindow),
// K (clear to the end of the line), m (colours, unless the node has local
// colour off), s and u (save and restore the cursor, in door.savedColumn and
// door.savedRow); any other final byte drops the sequence.
void EmulateAnsiChar(std::uint8_t c);

// Takes the first parameter off door.ansiParams, with the character that
// ends it, and gives its value: the leading decimal digits, kept to 16 bits
// as a register would; 0 when there are none.
std::uint16_t TakeAnsiParam();
