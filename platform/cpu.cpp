#include "platform/cpu.h"

#include "platform/pc/machine.h"
#include "platform/start_help.h"
#include "platform/startup.h"

// An ending signal wakes the halt as an interrupt would, and the run ends
// there: a drain of seconds on a slow line must not hold it up.
void HaltUntilInterrupt() {
  ServicePendingSignal();
  CurrentMachine().IdleWait();
  ServicePendingSignal();
}

bool InterruptsEnabled() { return CurrentMachine().Cpu().InterruptsEnabled(); }

InterruptHandler GetInterruptVector(std::uint8_t vector) { return CurrentMachine().Cpu().Vector(vector); }

void SetInterruptVector(std::uint8_t vector, InterruptHandler handler) {
  CurrentMachine().Cpu().SetVector(vector, handler);
  NoteInterruptHandler(vector);
}
