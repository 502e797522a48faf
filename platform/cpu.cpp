#include "platform/cpu.h"

#include "platform/pc/cpu_state.h"
#include "platform/pc/machine.h"

InterruptGuard::InterruptGuard() : cpu_(&CurrentMachine().Cpu()), wasEnabled_(cpu_->DisableInterrupts()) {}

InterruptGuard::~InterruptGuard() {
  if (wasEnabled_) cpu_->EnableInterrupts();
}

bool InterruptsEnabled() { return CurrentMachine().Cpu().InterruptsEnabled(); }

InterruptHandler GetInterruptVector(std::uint8_t vector) { return CurrentMachine().Cpu().Vector(vector); }

void SetInterruptVector(std::uint8_t vector, InterruptHandler handler) {
  CurrentMachine().Cpu().SetVector(vector, handler);
}
