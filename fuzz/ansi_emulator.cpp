// The local ANSI emulator on any byte stream: fed whole, one WriteAnsi per
// 255 bytes, and again cut into pieces at the places the input chooses, the
// screen, the cursor, the attribute and the emulator's state come out the
// same; the status bar's rows are never written.
//
// Input: a flags byte (1 status bar, 2 local colour off), a byte of cut
// places (each splits a piece in two, at the offsets that follow it), then
// the stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/output_engine.h"
#include "fuzz/door_fuzz_setup.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"
#include "tests/support/halt_trap.h"

namespace {

// The place of the first difference, for the report.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "first difference at snapshot byte " + std::to_string(i);
}

std::string Run(const DoorStart& start, std::string_view stream, const std::vector<std::size_t>& cuts) {
  FuzzDoor& fuzz = FuzzDoor::Get();
  fuzz.Start(start);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    if (cut <= from || cut >= stream.size()) continue;
    for (std::size_t at = from; at < cut; at += ShortString::kMaxLength) {
      WriteAnsi(ShortString(stream.substr(at, std::min(ShortString::kMaxLength, cut - at))));
    }
    from = cut;
  }
  for (std::size_t at = from; at < stream.size(); at += ShortString::kMaxLength) {
    WriteAnsi(ShortString(stream.substr(at, ShortString::kMaxLength)));
  }
  if (start.statusBar) FUZZ_CHECK(fuzz.BarRowsUntouched(), "a bar row was written");
  return fuzz.Snapshot();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t flags = in.Byte();
  const DoorStart start{.statusBar = (flags & 1) != 0, .colourOff = (flags & 2) != 0};
  std::vector<std::size_t> cuts;
  for (std::uint8_t n = in.Byte() % 16; n > 0; --n) cuts.push_back(in.Word());
  std::sort(cuts.begin(), cuts.end());
  const std::string_view stream = in.Rest();
  // Only the caller's screen is written: nothing here waits or ends the run.
  const std::string whole = Run(start, stream, {});
  const std::string pieces = Run(start, stream, cuts);
  FUZZ_CHECK(whole == pieces, FirstDifference(whole, pieces));
  return 0;
}
