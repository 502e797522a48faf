#pragma once
// The keyboard, as the BIOS keyboard buffer gives it. The PC scan codes
// (scan::F1, scan::AltX ...) name the second byte of an extended key.

#include <cstdint>

#include "platform/pc/scan_codes.h"

// True when a key is waiting. A loop that keeps getting "no" with nothing else
// happening is put to sleep here until the next key, interrupt or clock tick,
// so a door waiting at a prompt costs close to no CPU.
bool KeyPressed();
// The same test for a loop that watches the tick count for nothing before it
// reads `quietUntilTick`: its idle wait may sleep until that tick (a key, an
// interrupt or a signal still end it at once), so a door at a prompt wakes
// about once a second instead of every tick.
bool KeyPressed(std::uint32_t quietUntilTick);

// The same test without the idle detection: never sleeps. For a loop that is
// busy elsewhere (it has just taken a caller's character), whose poll of the
// keyboard must not count as waiting.
bool KeyWaiting();

// The next key; waits for one. An extended key (F1, arrows, Alt-letters ...)
// yields 0 first and its PC scan code on the next call. On a manual-mode
// machine (tests) nothing can arrive while it waits, so an empty buffer
// gives 0 with no scan code after it.
std::uint8_t ReadKey();
