#pragma once
// Everything the door shows goes through here: to the caller (port), the
// capture file and the local screen.

#include <cstdint>

#include "platform/short_string.h"

// How long the caller's line may take to send what is queued, when the
// transmit buffer is full and at the end of the run: about 5.5 seconds.
constexpr std::uint16_t kDrainTicks = 100;

// Waits, at most kDrainTicks, until the caller's line has taken everything
// the door sent: for an end of the program that is not the door kit's own
// shutdown, so the caller sees the last of it. Nothing on a local call.
void FinishSending();

// At the end of a call: an ANSI caller's terminal goes back to its own
// colours. The door's last colour code leaves it in the one the code chose
// (white as 37, not the terminal's default), which would stay after the
// call; on a BBS terminal the reset is white on black, as the door left it.
void ResetCallerColour();

void WriteCoded(const ShortString& text);  // colour codes, @-words, pause byte
void WritePlain(const ShortString& text);
void WriteAnsi(const ShortString& text);   // may hold ANSI sequences
void WriteAnsiLine(const ShortString& text);
void SendToCaller(const ShortString& text);
void HideCursor();
void ShowCursor();
void PlaceCursor(std::uint8_t column, std::uint8_t row);
