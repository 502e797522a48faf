// What a door waiting at a prompt costs, on the real terminal path: a child
// on a pseudo-terminal polls KeyPressed and BiosTickCount as a prompt does,
// first idle, then while the parent types 50 keys into the pty. Printed: the
// child's CPU time as a share of one core, and the time from a key written
// into the pty to KeyPressed answering yes, beside a baseline child that
// waits for the same keys in a plain blocking read on the same kind of pty.
//
// Goals: idle under 1% of a core; median key latency under 1 ms.

#include <pty.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/startup.h"

namespace {

// Times a child process on its own pty from the parent, which types and keeps the clock of each
// key sent. RunChild forks either PollerChild or BaselineChild, and both report through a pipe in
// one fixed order: Ready, IdleCpu, the Key records, then KeyPhaseCpu. The parent reads in that
// same order, so a record added, dropped or moved in one child breaks the run. main alternates the
// two children over several rounds and pools their latencies before taking medians and maxima.
constexpr int kKeys = 50;
constexpr double kIdleSeconds = 5.0;
// Typing 50 keys at 100 ms intervals takes at least 5 s, so this leaves about as much again before
// the poller gives up.
constexpr double kKeyPhaseLimitSeconds = 10.0;
constexpr auto kKeyInterval = std::chrono::milliseconds(100);

enum class RecordType : std::int32_t { Ready, Key, IdleCpu, KeyPhaseCpu };
// Crosses the pipe as raw bytes, which works because both ends are the same program after a fork.
// The explicit pad fills the gap before the 64-bit fields, so no indeterminate bytes are sent.
struct Record {
  RecordType type;
  std::int32_t pad = 0;
  std::int64_t a = 0;  // Key: monotonic ns when seen; Cpu: CPU ns
  std::int64_t b = 0;  // Cpu: wall ns
};

// CLOCK_MONOTONIC is system-wide, so a time taken in the child can be subtracted from one taken in
// the parent.
std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// User plus system time of the whole calling process, all its threads included.
std::int64_t CpuNs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto ns = [](const timeval& tv) { return std::int64_t{tv.tv_sec} * 1000000000 + std::int64_t{tv.tv_usec} * 1000; };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

void Send(int fd, const Record& record) {
  [[maybe_unused]] ssize_t n = write(fd, &record, sizeof record);
}

// ---- children ---------------------------------------------------------------

[[noreturn]] void PollerChild(int resultFd, char* program, bool measureIdle) {
  char* argv[] = {program, nullptr};
  PlatformStartup(1, argv);
  ConsoleInit();
  ConsoleWrite("idle poll benchmark: waiting at a prompt");
  Send(resultFd, {RecordType::Ready});

  std::uint32_t ticks = 0;
  const std::int64_t idleStart = NowNs();
  const std::int64_t idleCpu = CpuNs();
  // Without measureIdle the loop is skipped, but the IdleCpu record still goes out because the
  // parent waits for it.
  while (measureIdle && NowNs() - idleStart < static_cast<std::int64_t>(kIdleSeconds * 1e9)) {
    if (KeyPressed()) ReadKey();  // nothing should come; take it if it does
    ticks += BiosTickCount();
  }
  Send(resultFd, {RecordType::IdleCpu, 0, CpuNs() - idleCpu, NowNs() - idleStart});

  const std::int64_t keyStart = NowNs();
  const std::int64_t keyCpu = CpuNs();
  int seen = 0;
  while (seen < kKeys && NowNs() - keyStart < static_cast<std::int64_t>(kKeyPhaseLimitSeconds * 1e9)) {
    if (KeyPressed()) {
      // Taken before ReadKey, so the latency ends where KeyPressed answers and leaves out the cost
      // of fetching the key.
      const std::int64_t at = NowNs();
      // A zero is followed by a second read, so the pair counts as one key.
      if (ReadKey() == 0) ReadKey();
      Send(resultFd, {RecordType::Key, 0, at, 0});
      ++seen;
    }
    ticks += BiosTickCount();
  }
  Send(resultFd, {RecordType::KeyPhaseCpu, 0, CpuNs() - keyCpu, NowNs() - keyStart});
  Halt(ticks == 0xFFFFFFFF ? 1 : 0);  // keeps the tick reads from being optimised away
}

[[noreturn]] void BaselineChild(int resultFd) {
  termios mode;
  tcgetattr(STDIN_FILENO, &mode);
  // Raw mode makes read return after a single byte; in the default line mode it would wait for a
  // newline that is never typed.
  cfmakeraw(&mode);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  Send(resultFd, {RecordType::Ready});
  // Placeholder to keep the record order; a wall time of 1 makes the parent's division 0 / 1 = 0
  // rather than a division by zero.
  Send(resultFd, {RecordType::IdleCpu, 0, 0, 1});
  for (int seen = 0; seen < kKeys;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Send(resultFd, {RecordType::Key, 0, NowNs(), 0});
    ++seen;
  }
  Send(resultFd, {RecordType::KeyPhaseCpu, 0, 0, 1});
  // Leaves without running exit handlers or flushing stdio buffers copied from the parent by the
  // fork.
  _exit(0);
}

// ---- parent -----------------------------------------------------------------

struct RunResult {
  bool ok = false;
  double idleCpuShare = 0;
  double keyCpuShare = 0;
  std::vector<double> latencyUs;
};

// False on a timeout, a poll error, a closed pipe or a short read; the caller must not use the
// record then.
bool ReadRecord(int fd, Record& record, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  return read(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record);
}

RunResult RunChild(bool baseline, char* program, bool measureIdle = false) {
  RunResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    close(pipeFds[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Neither child function returns, so the child never reaches the parent's code below.
    if (baseline) BaselineChild(pipeFds[1]);
    PollerChild(pipeFds[1], program, measureIdle);
  }
  // With the parent's copy of the write end closed, a child that dies shows up as end of file
  // instead of a full timeout.
  close(pipeFds[1]);
  const int results = pipeFds[0];

  // Whatever the child draws must be read, or its terminal output blocks.
  std::thread drain([master] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });

  Record record{};
  std::vector<std::int64_t> sent;
  std::vector<std::int64_t> seen;
  bool ready = ReadRecord(results, record, 10000) && record.type == RecordType::Ready;
  if (ready && ReadRecord(results, record, 20000) && record.type == RecordType::IdleCpu) {
    result.idleCpuShare = static_cast<double>(record.a) / static_cast<double>(record.b);
    for (int i = 0; i < kKeys; ++i) {
      std::this_thread::sleep_for(kKeyInterval);
      // Stamped before the write, so the latency includes the write call itself. The next key
      // waits for this one's record, so sent and seen pair up by index.
      sent.push_back(NowNs());
      [[maybe_unused]] ssize_t n = write(master, "a", 1);
      if (!ReadRecord(results, record, 2000) || record.type != RecordType::Key) break;
      seen.push_back(record.a);
    }
    if (ReadRecord(results, record, 20000) && record.type == RecordType::KeyPhaseCpu) {
      result.keyCpuShare = static_cast<double>(record.a) / static_cast<double>(record.b);
      result.ok = seen.size() == static_cast<std::size_t>(kKeys);
    }
  }
  // Runs over seen, since sent holds one more entry when the last key went unanswered. Nanoseconds
  // become microseconds: 250000 gives 250.0.
  for (std::size_t i = 0; i < seen.size(); ++i) result.latencyUs.push_back((seen[i] - sent[i]) / 1000.0);

  int status = 0;
  waitpid(pid, &status, 0);
  close(master);  // ends the drain thread's read
  drain.join();
  close(results);
  return result;
}

// Takes a copy because it sorts. An even count yields the upper middle value: 150 latencies give
// index 75, the 76th smallest. Empty input gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

constexpr int kRounds = 3;

int main(int, char** argv) {
  RunResult base, door;
  for (int round = 0; round < kRounds; ++round) {
    const RunResult b = RunChild(true, argv[0]);
    // Only the first round spends the 5 s idle phase; the later ones just add key latencies.
    const RunResult d = RunChild(false, argv[0], round == 0);
    if (!b.ok || !d.ok) {
      std::printf("idle_poll: a run did not complete (baseline %s, door %s)\n", b.ok ? "ok" : "failed",
                  d.ok ? "ok" : "failed");
      return 1;
    }
    // Later rounds have no real idle measurement, so their shares must not overwrite these.
    if (round == 0) {
      door.idleCpuShare = d.idleCpuShare;
      door.keyCpuShare = d.keyCpuShare;
    }
    base.latencyUs.insert(base.latencyUs.end(), b.latencyUs.begin(), b.latencyUs.end());
    door.latencyUs.insert(door.latencyUs.end(), d.latencyUs.begin(), d.latencyUs.end());
  }
  const double doorMedian = Median(door.latencyUs);
  const double baseMedian = Median(base.latencyUs);
  std::printf("idle poll at a prompt, %.0f s: CPU %.3f%% of one core (goal < 1%%)\n", kIdleSeconds,
              door.idleCpuShare * 100.0);
  std::printf("while typing %d keys, one each %lld ms: CPU %.3f%% of one core\n", kKeys,
              static_cast<long long>(kKeyInterval.count()), door.keyCpuShare * 100.0);
  std::printf("%d keys in %d rounds each:\n", kKeys * kRounds, kRounds);
  std::printf("key into the pty -> KeyPressed true: median %.0f us, max %.0f us (goal median < 1000 us)\n",
              doorMedian, Max(door.latencyUs));
  std::printf("baseline, blocking read on a pty:     median %.0f us, max %.0f us\n", baseMedian,
              Max(base.latencyUs));
  // A zero baseline prints a ratio of 0.00 instead of dividing by zero.
  std::printf("ratio to baseline: median %.2fx, max %.2fx\n", baseMedian > 0 ? doorMedian / baseMedian : 0.0,
              Max(base.latencyUs) > 0 ? Max(door.latencyUs) / Max(base.latencyUs) : 0.0);
  return 0;
}
