#pragma once
// The sysop's hot keys: the extended keys of the local keyboard, carried out
// inside PollKey and never passed on to the door.

#include <cstdint>

// Carries out the hot key of that PC scan code; any other code does nothing.
void RunHotKey(std::uint8_t scanCode);

// The door kit's own end: ShutdownDoor, then exit status 0.
[[noreturn]] void ShutdownAndExit();
