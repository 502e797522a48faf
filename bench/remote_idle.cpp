// A remote caller who sits at the search prompt, and a caller's byte on its
// way to the program.
//
//   idle      the real door (build/userlist) on a telnet line, its sysop
//             terminal on a pseudo-terminal, the caller connected and
//             silent for 5 s: the door's CPU time as a share of one core
//             (goal < 0.5%)
//   latency   a threaded machine with the UART on a telnet line and the
//             driver installed, the program polling as a prompt does
//             (KeyPressed, PortCharReady): from the caller's write of a
//             byte to PortCharReady answering yes, 50 bytes, median (goal
//             < 1 ms), beside a plain blocking read on the same kind of
//             socket
//
// Usage: bench_remote_idle [BUILD_DIR]   (default: the directory above this program)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "comm/port_layer.h"
#include "comm/tick_timer.h"
#include "comm/uart_driver.h"
#include "platform/host/lines/open_line.h"
#include "platform/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kIdleSeconds = 5.0;
constexpr int kBytes = 50;

// Time on the CPU of all of a process's threads, in seconds, from the
// scheduler's own nanosecond count (the tick-based utime is too coarse for
// a process that is meant to use almost nothing).
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    long long ns = 0;
    if (stat >> ns) total += static_cast<double>(ns) / 1e9;
  }
  return total;
}

double IdleShare(const fs::path& build) {
  const fs::path bbs = fs::temp_directory_path() / ("remote_idle." + std::to_string(getpid()));
  const std::string make = (build / "bbsgen").string() + " --dir " + bbs.string() +
                           " --users 100 --remote --port 1 --baud 38400 --status-bar >/dev/null";
  if (std::system(make.c_str()) != 0) std::exit(1);
  const int port = loopback::FreePort("remote_idle");
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(bbs.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("SYSTEM", bbs.c_str(), 1);
    setenv("DOOR_COM1", ("telnet:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    const std::string door = (build / "userlist").string();
    execl(door.c_str(), door.c_str(), "1", nullptr);
    _exit(127);
  }
  std::thread drain([master] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  const int caller = loopback::MustDial(port, true, "remote_idle");
  std::string seen;
  char buffer[4096];
  while (seen.find("(Enter)=ALL:") == std::string::npos) {
    const ssize_t n = read(caller, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  const double before = CpuSeconds(pid);
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  const double used = CpuSeconds(pid) - before;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  close(caller);  // the caller hangs up: the door ends
  waitpid(pid, nullptr, 0);
  close(master);
  drain.join();
  fs::remove_all(bbs);
  return used / wall;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The caller writes a byte, then waits until the program has seen it.
std::vector<double> DoorLatencies() {
  MachineConfig config;
  config.threaded = true;
  Machine machine(config);
  const LineSpecResult parsed = ParseLineSpec("telnet:127.0.0.1:0", 0);
  std::string error;
  std::unique_ptr<CallerLine> line = OpenLine(parsed.setting, error);
  if (!line) {
    std::fprintf(stderr, "remote_idle: %s\n", error.c_str());
    std::exit(1);
  }
  CallerLine* raw = line.get();
  const std::string place = line->CallerPlace();
  const int port = std::stoi(place.substr(place.rfind(':') + 1));
  int caller = -1;
  std::thread dial([&] { caller = loopback::MustDial(port, true, "remote_idle"); });
  if (line->WaitForCaller(CallWait{}, error) != WaitResult::Answered) std::exit(1);
  dial.join();
  InstallUart(machine, parsed.setting.uart, std::move(line));
  machine.Start();
  PortLayerInit();
  UartDriverInit();
  TickTimerInit();
  PortRecord* portRecord = nullptr;
  PortOpen(portRecord, 0, 1000, 1000);
  PortSetLine(portRecord, 38400, 0, 8, 1);
  PortSetDtr(portRecord, true);
  PortSetRts(portRecord, true);

  std::atomic<std::int64_t> seenAt{0};
  std::atomic<bool> stop{false};
  std::vector<double> latencies;
  std::thread typist([&] {
    char negotiation[256];
    for (int i = 0; i < kBytes; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      while (recv(caller, negotiation, sizeof negotiation, MSG_DONTWAIT) > 0) {
      }
      seenAt.store(0);
      const Clock::time_point sent = Clock::now();
      if (write(caller, "k", 1) != 1) break;
      while (seenAt.load() == 0) std::this_thread::yield();
      latencies.push_back(static_cast<double>(seenAt.load() - sent.time_since_epoch().count()) / 1000.0);
    }
    stop.store(true);
  });
  while (!stop.load()) {
    if (KeyPressed()) ReadKey();
    if (PortCharReady(portRecord)) {
      seenAt.store(Clock::now().time_since_epoch().count());
      std::uint8_t c = 0;
      PortReceive(portRecord, c);
    }
  }
  typist.join();
  PortClose(portRecord);
  machine.Stop();
  raw->Close();
  close(caller);
  return latencies;
}

std::vector<double> PlainLatencies() {
  int port = 0;
  const int listener = loopback::Listen(port, "remote_idle");
  const int caller = loopback::MustDial(port, true, "remote_idle");
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  std::atomic<std::int64_t> seenAt{0};
  std::thread reader([&] {
    char c;
    for (int i = 0; i < kBytes; ++i) {
      if (read(door, &c, 1) != 1) break;
      seenAt.store(Clock::now().time_since_epoch().count());
    }
  });
  std::vector<double> latencies;
  for (int i = 0; i < kBytes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seenAt.store(0);
    const Clock::time_point sent = Clock::now();
    if (write(caller, "k", 1) != 1) break;
    while (seenAt.load() == 0) std::this_thread::yield();
    latencies.push_back(static_cast<double>(seenAt.load() - sent.time_since_epoch().count()) / 1000.0);
  }
  reader.join();
  close(caller);
  close(door);
  return latencies;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = argc > 1 ? fs::path(argv[1]) : fs::canonical(argv[0]).parent_path().parent_path();
  const double share = IdleShare(build);
  std::printf("idle remote caller at the prompt, %.0f s: door CPU %.3f%% of one core (goal < 0.5%%)\n", kIdleSeconds,
              share * 100);
  const double door = Median(DoorLatencies());
  const double plain = Median(PlainLatencies());
  std::printf("caller's byte -> PortCharReady: median %.0f us (goal < 1000 us); plain blocking read %.0f us; "
              "ratio %.2f\n",
              door, plain, plain > 0 ? door / plain : 0.0);
  return 0;
}
