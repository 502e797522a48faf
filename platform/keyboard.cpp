#include "platform/keyboard.h"

#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/machine.h"
#include "platform/startup.h"

namespace {
// An extended key is handed out in two reads; the scan code waits here for
// the second. Tied to the machine it came from, so a new machine (the next
// test) starts with nothing pending.
struct PendingScan {
  std::uint64_t machineSerial = 0;
  bool waiting = false;
  std::uint8_t scanCode = 0;
};
PendingScan pending;

constexpr std::uint8_t kExtendedPrefix = 0xE0;  // keys of the enhanced keyboard's grey block

bool ScanWaiting(const Machine& machine) {
  if (pending.machineSerial != machine.Serial()) pending = PendingScan{machine.Serial()};
  return pending.waiting;
}

// The character of a key word, or 0 with the scan code kept for the next read.
std::uint8_t Translate(std::uint16_t word) {
  const auto character = static_cast<std::uint8_t>(word);
  const auto scanCode = static_cast<std::uint8_t>(word >> 8);
  // E0h with scan code 0 is the character typed as Alt+224.
  if (character == 0 || (character == kExtendedPrefix && scanCode != 0)) {
    pending.waiting = true;
    pending.scanCode = scanCode;
    return 0;
  }
  return character;
}
}  // namespace

bool KeyPressed() {
  if (KeyWaiting()) return true;
  Machine& machine = CurrentMachine();
  machine.IdleWait();
  return !machine.Keyboard().Empty();
}

bool KeyPressed(std::uint32_t quietUntilTick) {
  if (KeyWaiting()) return true;
  Machine& machine = CurrentMachine();
  machine.IdleWait(quietUntilTick);
  return !machine.Keyboard().Empty();
}

bool KeyWaiting() {
  ServicePendingSignal();
  Machine& machine = CurrentMachine();
  return ScanWaiting(machine) || !machine.Keyboard().Empty();
}

// In manual mode nothing can arrive while the test's own thread waits, so
// an empty buffer reads as 0 (and no scan code follows).
std::uint8_t ReadKey() {
  ServicePendingSignal();
  Machine& machine = CurrentMachine();
  if (ScanWaiting(machine)) {
    pending.waiting = false;
    return pending.scanCode;
  }
  for (;;) {
    if (std::optional<std::uint16_t> word = machine.Keyboard().Pop()) return Translate(*word);
    if (!machine.Config().threaded) {
      machine.Step();
      if (std::optional<std::uint16_t> word = machine.Keyboard().Pop()) return Translate(*word);
      return 0;
    }
    machine.IdleWait();
    ServicePendingSignal();
  }
}
