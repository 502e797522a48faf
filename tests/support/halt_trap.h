#pragma once
// Halt in the test process. While a HaltTrap lives, Halt runs the exit chain
// as always and then throws HaltCalled with the exit status instead of
// ending the process, so a test sees how a run ended and what was written,
// shown and left open at that moment.

#include <cstdint>
#include <functional>

struct HaltCalled {
  std::uint16_t code;
};

class HaltTrap {
 public:
  HaltTrap();
  ~HaltTrap();  // Halt ends the process again
  HaltTrap(const HaltTrap&) = delete;
  HaltTrap& operator=(const HaltTrap&) = delete;
};

// What ExitStatusOf gives for a step that did not end the program.
constexpr int kNoHalt = -1;

// Runs `step` under a HaltTrap (the one that lives, or one of its own): the
// exit status when the step ended the program, else kNoHalt.
int ExitStatusOf(const std::function<void()>& step);
