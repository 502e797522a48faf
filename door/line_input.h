#pragma once
// Line input with echo: what is typed is shown on the local screen and sent
// to the caller (and so to the capture file) as it is typed; Backspace and
// Ctrl-X are the only editing. Keys come from PollKey, so a function that
// waits for a key may end the program as PollKey does (carrier lost, time
// used up, inactivity, the sysop's Alt-X or Alt-H).

#include <cstdint>

#include "platform/short_string.h"

// Rubs out `count` characters ("\b \b" each) on both screens;
// door.cursorColumn follows the console's cursor.
void EraseChars(std::uint8_t count);

// The text after one key of editing, echoed as it goes: a printable key
// (32 and above) is added and shown while the text is shorter than `limit`,
// Backspace takes the last character off and rubs it out, Ctrl-X rubs out
// the whole text; any other key changes nothing.
ShortString EditLineKey(const ShortString& text, std::uint8_t key, std::uint8_t limit);

// Reads a line of at most `limit` characters. Enter ends it and sends
// "\r\n"; a break-in by the sysop (chat, a macro) ends it at once with what
// was typed and no line end.
ShortString InputLine(std::uint8_t limit);
// The same for a field in a prompt: Enter ends it without a line end.
ShortString InputField(std::uint8_t limit);
