// Placeholder composition root until the sysop terminal is wired in.
#include "platform/startup.h"

void PlatformStartup(int, char**) {}
void PlatformShutdown() {}
bool PlatformHasTerminal() { return false; }
void ServicePendingSignal() {}
