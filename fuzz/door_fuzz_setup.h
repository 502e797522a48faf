#pragma once
// A door in the middle of a call for the targets that drive the door kit's
// own code: one manual machine for the process, whose clock moves on in
// every idle wait (so a prompt that nobody answers ends by the door's own
// time limits), a fake port, and the door state of a remote caller with an
// hour left, as each input starts it.

#include <cstdint>
#include <optional>
#include <string>

#include "door/door_state.h"
#include "tests/support/fake_port.h"
#include "tests/support/manual_machine.h"

struct DoorStart {
  bool ascii = false;      // "ASC" caller, else "ANS"
  bool statusBar = false;  // window below the two bar rows
  bool local = false;      // a local call: no port
  bool colourOff = false;  // the node's local colour off
};

class FuzzDoor {
 public:
  // The process's one; made on first use.
  static FuzzDoor& Get();

  // Fresh door state and screen for one input: every cell painted so a
  // write outside the window shows, the caller's queue empty.
  void Start(const DoorStart& start);

  ManualMachine& pc() { return *pc_; }
  FakePort& port() { return *port_; }
  // The ticks that have passed since Start.
  std::uint32_t TicksPassed() { return pc_->Ticks() - startTicks_; }
  // The two bar rows are as Start painted them.
  bool BarRowsUntouched();
  // Every cell, the console's cursor and attribute, the engine's cursor and
  // the ANSI emulator's state, as bytes to compare.
  std::string Snapshot();

 private:
  FuzzDoor();
  std::optional<ManualMachine> pc_;
  std::optional<FakePort> port_;
  std::uint32_t startTicks_ = 0;
};
