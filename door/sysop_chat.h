#pragma once
// The sysop's chat with the caller, nested in the PollKey call that opened
// it (the sysop's F1).

#include "platform/short_string.h"

// With door.chatActive off, sends "Ending Chat." and returns. Otherwise
// greets the caller, sets Chatted and clears PageRequest in door.dropFile,
// redraws the bar while it is on (a paging caller's name stops blinking),
// and echoes what both sides type on one shared line (each side in its own
// colour for an ANSI caller; tab stops every 8; word wrap at 80) until a
// line "EXIT", or the sysop's F1 or ESC, turns chat off. The inactivity
// limit is held off meanwhile; PollKey may still end the program (carrier
// lost, time used up).
void SysopChat();

// The chat line after a character was added to it. At 80 characters the
// word being typed, if any, is rubbed out on both screens and left as the
// whole line: true, and the caller shows "\r\n" + line. A full line with no
// word to carry over is emptied (the screen's own wrap takes the text on)
// and a shorter one left alone: false.
bool WrapChatLine(ShortString& line);
