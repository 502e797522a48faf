#pragma once
// A benchmark program's main(): the benchmarks run and reported as usual,
// five repetitions each unless the command line says otherwise, then one
// line "<label>: median <ratio> (min <ratio>, max <ratio>)" for each pair of
// runs asked for whose two runs both ran (a filter may leave one out).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/median.h"

// The console reporter, noting each repetition's real time by its name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Coloured only on a terminal, so that a log of the run stays plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
    }
  }
  std::map<std::string, std::vector<double>> times;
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
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=5";
  if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strstr(a, "repetitions") != nullptr; })) {
    args.push_back(repetitions);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (setUp) setUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  for (const Ratio& ratio : ratios) {
    if (!t.count(ratio.measured) || !t.count(ratio.baseline)) continue;
    const std::vector<double>& m = t.at(ratio.measured);
    const std::vector<double>& b = t.at(ratio.baseline);
    std::printf("%s: median %.2f (min %.2f, max %.2f)\n", ratio.label,
                bench_figures::Median(m) / bench_figures::Median(b),
                *std::min_element(m.begin(), m.end()) / *std::min_element(b.begin(), b.end()),
                *std::max_element(m.begin(), m.end()) / *std::max_element(b.begin(), b.end()));
  }
  if (tearDown) tearDown();
  benchmark::Shutdown();
  return 0;
}
