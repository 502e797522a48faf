#pragma once
// Door start-up: command line, SYSTEM, node files, capture file, the serial
// port, terminal mode, the window below the status bar, the time stamps.

#include "platform/short_string.h"

void InitDoor();
void StartDoor();
void OpenDoorPort();
[[noreturn]] void FatalStartError(const ShortString& message);
