#pragma once
// What the benchmarks of whole runs share: a scratch directory, a sample
// BBS from bbsgen, shell commands, and the figures of several timed runs.

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/median.h"

namespace whole_run {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the door shows when it waits for the search text, and what its
// conversation holds just before the list.
constexpr const char* kPromptMark = "(Enter)=ALL:";
constexpr const char* kListStart = "Honey, I'm ready!\r\n";

// The cores this program may run on, as nproc counts them.
inline int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A directory of the run's own under $TMPDIR, removed with the object.
class ScratchDir {
 public:
  explicit ScratchDir(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// The build directory: the first argument, else the one above this program;
// absolute, since the runs change directory. Ends the program when the door
// is not there.
inline fs::path BuildDir(int argc, char** argv) {
  const fs::path build =
      argc > 1 ? fs::absolute(argv[1]) : fs::canonical("/proc/self/exe").parent_path().parent_path();
  if (access((build / "userlist").c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: no door at %s (build first, or give the build directory)\n", argv[0],
                 (build / "userlist").c_str());
    std::exit(1);
  }
  return build;
}

// Runs a shell command with its output thrown away; ends the program when
// it fails.
inline void MustRun(const std::string& command, const char* what) {
  if (std::system((command + " >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "%s failed: %s\n", what, command.c_str());
    std::exit(1);
  }
}

// Writes a sample BBS of `users` users (Users.Cnf only) into `dir`, node 1,
// a local call; `options` go to bbsgen as well.
inline void MakeBbs(const fs::path& build, const fs::path& dir, int users, const std::string& options = "") {
  MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(dir.string()) + " --users " + std::to_string(users) +
              " --user-files cnf --seed 7 --local " + options,
          "bbsgen");
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Writes all of `bytes` to `fd` in writes of at most `chunk` bytes, as a
// plain program sends a text; false when a write fails.
inline bool WriteAll(int fd, const std::string& bytes, std::size_t chunk) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, std::min(chunk, bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// The bytes with the terminal's CSI sequences taken out: what a screen
// shows of a text coloured for an ANSI caller.
inline std::string WithoutAnsi(const std::string& bytes) {
  std::string plain;
  plain.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= 'a' && bytes[i] <= 'z'))) ++i;
      continue;
    }
    plain += bytes[i];
  }
  return plain;
}

// The times of one kind of run, taken in turn with the other kinds so that
// a burst of other work on the machine slows them all alike.
struct Times {
  std::vector<double> seconds;
  void Add(double s) { seconds.push_back(s); }
  double Min() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
  double Max() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
  double Median() const { return bench_figures::Median(seconds); }
};

// "<label>  min <a> ms  median <m> ms  max <b> ms".
inline void PrintTimes(const char* label, const Times& t) {
  std::printf("  %-46s min %8.2f ms  median %8.2f ms  max %8.2f ms\n", label, t.Min() * 1e3, t.Median() * 1e3,
              t.Max() * 1e3);
}

// Ends a figure's line with its goal and whether the figure meets it:
// " (goal <= 1.5: met)". `relation` is "<", "<=", ">" or ">=".
inline bool PrintGoal(double figure, const char* relation, double goal) {
  const bool atMost = relation[0] == '<';
  const bool strict = relation[1] != '=';
  const bool met = atMost ? (strict ? figure < goal : figure <= goal) : (strict ? figure > goal : figure >= goal);
  std::printf("   (goal %s %g: %s)\n", relation, goal, met ? "met" : "NOT met");
  return met;
}

// The ratio of the medians (the figure a goal is held to), with those of
// the minima and maxima beside it, and the goal when there is one.
inline void PrintRatio(const char* label, const Times& measured, const Times& baseline,
                       const char* relation = nullptr, double goal = 0) {
  const double median = measured.Median() / baseline.Median();
  std::printf("%s: median %.2f (min %.2f, max %.2f)", label, median, measured.Min() / baseline.Min(),
              measured.Max() / baseline.Max());
  if (relation != nullptr) {
    PrintGoal(median, relation, goal);
  } else {
    std::printf("\n");
  }
}

}  // namespace whole_run
