#include "platform/cpu.h"

#include "platform/pc/machine.h"

InterruptGuard::InterruptGuard()
    : machine_(&CurrentMachine()), wasEnabled_(machine_->Cpu().DisableInterrupts()) {}

InterruptGuard::~InterruptGuard() {
  if (wasEnabled_) machine_->EnableInterrupts();
}

void HaltUntilInterrupt() { CurrentMachine().IdleWait(); }

bool InterruptsEnabled() { return CurrentMachine().Cpu().InterruptsEnabled(); }

InterruptHandler GetInterruptVector(std::uint8_t vector) { return CurrentMachine().Cpu().Vector(vector); }

void SetInterruptVector(std::uint8_t vector, InterruptHandler handler) {
  CurrentMachine().Cpu().SetVector(vector, handler);
}
