#pragma once
// What a process costs the machine, read from outside it: the time on the
// CPU and the number of times it was put on a CPU (each a wake-up, or a
// return after being preempted) of all its threads, from the scheduler's
// own counts in /proc/PID/task/*/schedstat, and the context switches from
// /proc/PID/task/*/status. Threads that end between two readings take
// their counts with them, so the readings are for processes whose threads
// stay (a door waiting at its prompt).

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/median.h"

namespace process_load {

struct Load {
  double cpuSeconds = 0;
  long long runs = 0;      // times put on a CPU
  long long switches = 0;  // voluntary and involuntary context switches
  int threads = 0;

  Load operator-(const Load& earlier) const {
    return {cpuSeconds - earlier.cpuSeconds, runs - earlier.runs, switches - earlier.switches, threads};
  }
  Load& operator+=(const Load& other) {
    cpuSeconds += other.cpuSeconds;
    runs += other.runs;
    switches += other.switches;
    threads += other.threads;
    return *this;
  }
};

// The load of `pid` ("self" for this process) so far.
inline Load Read(const std::string& pid) {
  Load load;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long ns = 0, waited = 0, runs = 0;
    if (!(schedstat >> ns >> waited >> runs)) continue;
    load.cpuSeconds += static_cast<double>(ns) / 1e9;
    load.runs += runs;
    ++load.threads;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        load.switches += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  return load;
}

inline Load Read(pid_t pid) { return Read(std::to_string(pid)); }

// A load watched over a span in equal slices: the whole span's and each
// slice's, so that a figure comes with its spread.
struct Watched {
  Load whole;
  std::vector<Load> slices;
  double sliceSeconds = 0;

  double Seconds() const { return sliceSeconds * static_cast<double>(slices.size()); }
  double WakeUpsPerSecond() const { return static_cast<double>(whole.runs) / Seconds(); }
  double CorePercent() const { return 100.0 * whole.cpuSeconds / Seconds(); }
};

// Watches each subject (a reading of its load) over `count` slices of
// `slice`, all over the same span; `pass(slice)` lets each slice go by.
inline std::vector<Watched> Watch(const std::vector<std::function<Load()>>& subjects, int count,
                                  std::chrono::milliseconds slice,
                                  const std::function<void(std::chrono::milliseconds)>& pass) {
  std::vector<Watched> watched(subjects.size());
  std::vector<Load> start, last;
  for (const auto& read : subjects) start.push_back(read());
  last = start;
  for (int i = 0; i < count; ++i) {
    pass(slice);
    for (std::size_t s = 0; s < subjects.size(); ++s) {
      const Load now = subjects[s]();
      watched[s].slices.push_back(now - last[s]);
      last[s] = now;
    }
  }
  for (std::size_t s = 0; s < subjects.size(); ++s) {
    watched[s].whole = last[s] - start[s];
    watched[s].sliceSeconds = static_cast<double>(slice.count()) / 1e3;
  }
  return watched;
}

// "<n> wake-ups/s [min median max], CPU <p>% of one core [min median max],
// <n> context switches/s": figures over the whole span, the slices' spread
// in brackets; without the line's end.
inline void PrintLoad(const Watched& load) {
  auto spread = [&](auto figure) {
    std::vector<double> v;
    for (const Load& slice : load.slices) v.push_back(figure(slice) / load.sliceSeconds);
    return std::array<double, 3>{*std::min_element(v.begin(), v.end()), bench_figures::Median(v),
                                 *std::max_element(v.begin(), v.end())};
  };
  const auto wakeUps = spread([](const Load& l) { return static_cast<double>(l.runs); });
  const auto cpu = spread([](const Load& l) { return 100.0 * l.cpuSeconds; });
  std::printf("%.1f wake-ups/s [%.1f %.1f %.1f], CPU %.3f%% of one core [%.3f %.3f %.3f], %.1f context switches/s",
              load.WakeUpsPerSecond(), wakeUps[0], wakeUps[1], wakeUps[2], load.CorePercent(), cpu[0], cpu[1], cpu[2],
              static_cast<double>(load.whole.switches) / load.Seconds());
}

}  // namespace process_load
