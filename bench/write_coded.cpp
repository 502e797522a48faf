// A screenful of list lines through WriteCoded (ANSI caller, local call, so
// only the local echo and the colour parsing count) against the bare
// PutVideoText calls of the same visible characters, one cell at a time as
// the echo writes them, plus the scroll the console does for each line.

#include <benchmark/benchmark.h>

#include <string>

#include "door/door_state.h"
#include "door/output_engine.h"
#include "platform/console.h"
#include "platform/pc/machine.h"
#include "ratio_reporter.h"
#include "video/video_unit.h"

namespace {

constexpr int kLines = 25;
constexpr std::uint8_t kAttr = 0x03;

// Three entries as the lister builds them: 71 visible characters.
const char* const kCodedLine =
    "@X03Joe Caller@X07 [@X0512.3@X03/@X054.5@X07], @X03Ann Other@X07 [@X050.1@X03/@X0599.9@X07], "
    "@X03Bob Smith@X07 [@X057.0@X03/@X051.0@X07],\r\n";
const std::string kPlainLine = "Joe Caller [12.3/4.5], Ann Other [0.1/99.9], Bob Smith [7.0/1.0],";

void StartDoor() {
  ConsoleInit();
  VideoInit();
  ResetDoorState();
  door.screenRows = 25;
  door.terminalMode = "ANS";
  door.dropFile.SetLocalMode(true);
  ConsoleSetWindow(1, 1, 80, 25);
}

void BareEcho(benchmark::State& state) {
  Machine machine;
  StartDoor();
  ConsoleGoTo(1, 25);
  for (auto _ : state) {
    for (int line = 0; line < kLines; ++line) {
      std::uint8_t column = 1;
      for (char c : kPlainLine) benchmark::DoNotOptimize(PutVideoText(std::string_view(&c, 1), 25, column++, kAttr));
      ConsoleWriteLine();
    }
  }
}

void WriteCodedLines(benchmark::State& state) {
  Machine machine;
  StartDoor();
  door.cursorRow = 25;
  const ShortString line(kCodedLine);
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) WriteCoded(line);
  }
}

BENCHMARK(BareEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteCodedLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(argc, argv, {{"WriteCoded / bare echo", "WriteCodedLines", "BareEcho"}});
}
