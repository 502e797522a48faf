/*
 * Turns Halt into a C++ exception through a hook; living traps are counted, so nested ones share
 * it and the last to go removes it.
 */
#include "tests/support/halt_trap.h"


#include "platform/dos.h"

namespace {

int trapsLiving = 0;

[[noreturn]] void ThrowHaltCalled(std::uint16_t code) { throw HaltCalled{code}; }

}  // namespace

HaltTrap::HaltTrap() {
  ++trapsLiving;
  SetHaltHook(ThrowHaltCalled);
}

HaltTrap::~HaltTrap() {
  if (--trapsLiving == 0) SetHaltHook(nullptr);
}

int ExitStatusOf(const std::function<void()>& step) {
  HaltTrap trap;
  try {
    step();
  } catch (const HaltCalled& halt) {
    return halt.code;
  }
  return kNoHalt;
}
