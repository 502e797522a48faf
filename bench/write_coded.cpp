// A screenful of list lines through WriteCoded (ANSI caller, local call, so
// only the local echo and the colour parsing count) against a bare echo of
// the same visible characters: a screen held in a plain array, each line
// scrolled up by one move of the rows and its characters stored at the
// bottom in the attribute its colour codes give.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/output_engine.h"
#include "platform/console.h"
#include "platform/pc/machine.h"
#include "ratio_reporter.h"
#include "video/video_unit.h"

namespace {

constexpr int kLines = 25;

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

// The attribute of each visible character of kCodedLine, as its codes set
// it: the figures in 05, the names in 03, the rest in 07.
std::vector<std::uint8_t> PlainLineAttributes() {
  std::vector<std::uint8_t> attributes;
  std::uint8_t current = 0x07;
  const std::string coded = kCodedLine;
  for (std::size_t i = 0; i < coded.size(); ++i) {
    if (coded[i] == '@' && i + 3 < coded.size() && coded[i + 1] == 'X') {
      current = static_cast<std::uint8_t>(std::stoi(coded.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (coded[i] != '\r' && coded[i] != '\n') {
      attributes.push_back(current);
    }
  }
  return attributes;
}

void BareEcho(benchmark::State& state) {
  constexpr std::size_t kColumns = 80;
  std::array<std::uint16_t, kLines * kColumns> screen{};
  const std::vector<std::uint8_t> attributes = PlainLineAttributes();
  if (attributes.size() != kPlainLine.size()) std::abort();
  std::uint16_t* const bottom = screen.data() + (kLines - 1) * kColumns;
  for (auto _ : state) {
    for (int line = 0; line < kLines; ++line) {
      for (std::size_t i = 0; i < kPlainLine.size(); ++i) {
        bottom[i] = static_cast<std::uint16_t>(attributes[i] << 8 | static_cast<std::uint8_t>(kPlainLine[i]));
      }
      std::memmove(screen.data(), screen.data() + kColumns, (kLines - 1) * kColumns * sizeof screen[0]);
      std::fill_n(bottom, kColumns, static_cast<std::uint16_t>(0x0720));
      benchmark::DoNotOptimize(screen.data());
      benchmark::ClobberMemory();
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
