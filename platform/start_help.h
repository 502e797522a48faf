#pragma once
// The host's word after a start-up message. The messages themselves are
// the door's and stay as they are; a sysop who reads them on standard error
// (no terminal shows the screen) gets one more line there saying what the
// message's DOS names and codes mean on this host. Where the message does
// not reach standard error, neither does the help (ReportWithoutTerminal's
// rule).

#include <cstdint>
#include <string_view>

// "File Not Found" for `dosPath`: the host path that was looked up, or the
// drive that has no host directory.
void ExplainMissingFile(std::string_view dosPath);

// The BBS directory is not set: how to set it here.
void ExplainMissingSystem();

// "Failed to open port" with `code` for serial port `comPort` (1-based, as
// the node configuration names it).
void ExplainPortFailure(std::uint8_t comPort, std::uint16_t code);

// The call is at the sysop's own keyboard. A sysop with no keyboard (no
// terminal to show the screen and take keys) cannot take it: the run ends
// here with a message and status 1, before anything of the BBS is touched.
// Otherwise each line set up for a caller is named as not used, on
// standard error (after the last screen, when that is the terminal).
void NoteLocalCall();

// The program put its handler on interrupt `vector`. One for a hardware IRQ
// that no line is on, while the lines are on others, makes a dead call
// (nothing received, a hang-up unseen): the node configuration and a line's
// irq= disagree. Said once per IRQ, on standard error (after the last
// screen, when that is the terminal).
void NoteInterruptHandler(std::uint8_t vector);
