// A screen of text through PutVideoText against the bare stores of the same
// words into video memory: the unit should add little beyond the stores. The
// CGA run shows what the retrace wait costs.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/memory.h"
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

// Baseline: one word store per cell, no unit in between.
void BareStores(benchmark::State& state) {
  Machine machine(Adapter(VideoAdapter::Vga));
  for (auto _ : state) {
    for (std::uint16_t row = 0; row < 25; ++row) {
      for (std::uint16_t column = 0; column < 80; ++column) {
        std::uint16_t word = static_cast<std::uint16_t>(kAttr << 8 | 'x');
        benchmark::DoNotOptimize(MemWrite16(kColourTextSegment, static_cast<std::uint16_t>(row * 160 + column * 2), word));
      }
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
