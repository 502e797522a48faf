#pragma once
// Door start-up: command line, SYSTEM, node files, capture file, the serial
// port, terminal mode, the window below the status bar, the time stamps.

#include "platform/short_string.h"

void InitDoor();
// SYSTEM as systemDir holds it: at most 80 characters, a backslash appended
// when it does not end in one; empty when unset.
ShortString SystemDirSetting();
void StartDoor();
void OpenDoorPort();
[[noreturn]] void FatalStartError(const ShortString& message);
