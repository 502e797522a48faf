// A screen of text through PutVideoText against a plain loop that stores the
// same words into an array of the screen's size, as a program that owns its
// screen memory would: what the unit and the emulated video memory add to
// the stores. The CGA run shows what the retrace wait costs on top.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/pc/machine.h"
#include "ratio_reporter.h"
#include "video/video_unit.h"

namespace {

constexpr std::uint8_t kAttr = 0x1E;
const std::string kLine(80, 'x');

MachineConfig Adapter(VideoAdapter adapter) {
  MachineConfig config;
  config.adapter = adapter;
  return config;
}

// Baseline: the words of each line stored into an array, row by row.
void BareStores(benchmark::State& state) {
  std::array<std::uint16_t, 25 * 80> screen{};
  for (auto _ : state) {
    for (std::size_t row = 0; row < 25; ++row) {
      for (std::size_t column = 0; column < kLine.size(); ++column) {
        screen[row * 80 + column] = static_cast<std::uint16_t>(kAttr << 8 | static_cast<std::uint8_t>(kLine[column]));
      }
      benchmark::DoNotOptimize(screen.data());
      benchmark::ClobberMemory();
    }
  }
}

void Screenful(benchmark::State& state, VideoAdapter adapter) {
  Machine machine(Adapter(adapter));
  VideoInit();
  for (auto _ : state) {
    for (std::uint8_t row = 1; row <= 25; ++row) benchmark::DoNotOptimize(PutVideoText(kLine, row, 1, kAttr));
  }
}

void PutVideoTextVga(benchmark::State& state) { Screenful(state, VideoAdapter::Vga); }
void PutVideoTextCga(benchmark::State& state) { Screenful(state, VideoAdapter::Cga); }

BENCHMARK(BareStores)->Unit(benchmark::kMicrosecond);
BENCHMARK(PutVideoTextVga)->Unit(benchmark::kMicrosecond);
BENCHMARK(PutVideoTextCga)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(argc, argv,
                       {{"PutVideoTextVga / bare stores", "PutVideoTextVga", "BareStores"},
                        {"PutVideoTextCga / bare stores", "PutVideoTextCga", "BareStores"}});
}
