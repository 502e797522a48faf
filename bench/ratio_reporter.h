#pragma once
// A benchmark program's main(): the benchmarks run and reported as usual,
// then one line "<label>: <ratio>" for each pair of runs asked for whose
// two runs both ran (a filter may leave one out).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The console reporter, noting each run's real time by its name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

// The time of `measured` over the time of `baseline`, printed after `label`.
struct Ratio {
  const char* label;
  const char* measured;
  const char* baseline;
};

// `setUp` runs once the arguments are taken, `tearDown` after the ratios.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                         const std::function<void()>& setUp = {}, const std::function<void()>& tearDown = {}) {
  benchmark::Initialize(&argc, argv);
  if (setUp) setUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  for (const Ratio& ratio : ratios) {
    if (t.count(ratio.measured) && t.count(ratio.baseline)) {
      std::printf("%s: %.2f\n", ratio.label, t.at(ratio.measured) / t.at(ratio.baseline));
    }
  }
  if (tearDown) tearDown();
  benchmark::Shutdown();
  return 0;
}
