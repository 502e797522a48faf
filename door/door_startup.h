#pragma once
// Door start-up: command line, SYSTEM, node files, capture file, the serial
// port, terminal mode, the window below the status bar, the time stamps.

#include <cstdint>

#include "platform/short_string.h"

void InitDoor();
// SYSTEM as systemDir holds it: at most 80 characters, a backslash appended
// when it does not end in one; empty when unset.
ShortString SystemDirSetting();
// The node number the first argument gives (its first 80 characters); 0
// when it gives none from 1 to 255, or there is no argument.
std::int32_t NodeNumberArgument();
void StartDoor();
void OpenDoorPort();
[[noreturn]] void FatalStartError(const ShortString& message);
