// WriteCoded on any text: colour codes whole and cut short, @-words, "@CLS@"
// and the pause byte, for an ANSI or a plain caller, with or without the
// status bar, while the caller types a scripted run of keys (cursor
// sequences and lone ESCs among them). Afterwards the engine's cursor is on
// the screen and, while no time passed, the bar rows hold what they held.
//
// Input: a flags byte (1 plain caller, 2 status bar, 4 local call, 8 local
// colour off), a key count and that many keys, then the text, written in
// pieces of at most 255 characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/output_engine.h"
#include "fuzz/door_fuzz_setup.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/halt_trap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t flags = in.Byte();
  FuzzDoor& fuzz = FuzzDoor::Get();
  fuzz.Start({.ascii = (flags & 1) != 0, .statusBar = (flags & 2) != 0, .local = (flags & 4) != 0,
              .colourOff = (flags & 8) != 0});
  const std::string_view keys = in.Take(in.Byte());
  const std::string_view text = in.Rest();
  if (door.dropFile.LocalMode()) {
    // What the BIOS buffer holds of the sysop's Spaces; a pause after
    // those waits out the inactivity limit.
    fuzz.pc().TypeText("               ");
  } else {
    fuzz.port().QueueReceive(keys);
    // Then a Space for every pause the text may hold: each ends one.
    fuzz.port().QueueReceive(std::string(text.size() + 1, ' '));
  }
  try {
    for (std::size_t at = 0; at < text.size(); at += ShortString::kMaxLength) {
      WriteCoded(ShortString(text.substr(at, ShortString::kMaxLength)));
    }
  } catch (const HaltCalled&) {
    // The door's own end (inactivity at a pause of a local call): fine.
    return 0;
  }
  FUZZ_CHECK(door.cursorColumn >= 1 && door.cursorColumn <= 80, std::to_string(door.cursorColumn));
  FUZZ_CHECK(door.cursorRow >= (door.dropFile.StatusBarOn() ? 3 : 1) && door.cursorRow <= door.screenRows,
             std::to_string(door.cursorRow));
  if (door.dropFile.StatusBarOn() && fuzz.TicksPassed() == 0) FUZZ_CHECK(fuzz.BarRowsUntouched(), "");
  return 0;
}
