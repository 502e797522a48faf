#pragma once
// What a process costs the machine, read from outside it: the time on the
// CPU and the number of times it was put on a CPU (each a wake-up, or a
// return after being preempted) of all its threads, from the scheduler's
// own counts in /proc/PID/task/*/schedstat, and the context switches from
// /proc/PID/task/*/status. Threads that end between two readings take
// their counts with them, so the readings are for processes whose threads
// stay (a door waiting at its prompt).

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

inline double WakeUpsPerSecond(const Load& load, double seconds) { return static_cast<double>(load.runs) / seconds; }
inline double CorePercent(const Load& load, double seconds) { return 100.0 * load.cpuSeconds / seconds; }

// "<n> wake-ups/s, <n> context switches/s, CPU <p>% of one core" for a load
// taken over `seconds`, without the line's end.
inline void PrintLoad(const Load& load, double seconds) {
  std::printf("%.1f wake-ups/s, %.1f context switches/s, CPU %.3f%% of one core", WakeUpsPerSecond(load, seconds),
              static_cast<double>(load.switches) / seconds, CorePercent(load, seconds));
}

}  // namespace process_load
