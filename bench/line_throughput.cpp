// Bytes through the emulated UART to a real line on loopback, as the door
// sends them: one PortSend a byte (IER and THR written, the THR-empty
// interrupt taken at the end of the send's guard), the transmit buffer
// drained when it is full. Against the same bytes written to the same kind
// of line by a plain program, one write per 80 bytes, in the same run.
//
//   telnet   a telnet line (telnet:127.0.0.1:0) and a plain TCP socket
//   pty      a tty line on a pty pair and a plain write to a pty slave
//   paced    a paced line at 115200 baud, 8N1: characters a second
//
// Printed: each rate, the door's share of the plain rate (goal >= 0.25, aim
// 0.5), the write calls per KB while streaming (goal <= 1 per 4 KB, that is
// 0.25), and the paced line's share of 11,520 characters a second (goal
// >= 98%). Naming parts on the command line runs only those.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "comm/port_layer.h"
#include "comm/tick_timer.h"
#include "comm/uart_driver.h"
#include "platform/host/lines/open_line.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBytes = 1 << 20;
constexpr std::size_t kPlainChunk = 80;
constexpr int kRuns = 3;

std::string Payload(std::size_t size) {
  std::string bytes(size, ' ');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('!' + i % 90);  // no 0xFF: no telnet doubling
  return bytes;
}

// Writes to lines (sockets, ttys) so far, counted by the wrappers of write
// and send below; the machine's eventfd wake-ups are not line writes.
std::atomic<long> lineWrites{0};
std::atomic<bool> counting{false};  // only while the door sends: the plain runs pay nothing
long WriteCalls() { return lineWrites.load(); }

// A reader that takes `expected` data bytes off `fd` and notes when the
// last one came; telnet commands are skipped.
struct Reader {
  int fd = -1;
  std::size_t expected = 0;
  bool telnet = false;
  std::atomic<bool> done{false};
  Clock::time_point last;
  std::size_t got = 0;
  std::thread thread;

  void Start() {
    thread = std::thread([this] {
      std::vector<char> buffer(1 << 16);
      int state = 0;
      while (got < expected) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
          pollfd p{fd, POLLIN, 0};
          poll(&p, 1, 1000);
          continue;
        }
        if (n <= 0) break;
        last = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
          const auto b = static_cast<unsigned char>(buffer[i]);
          if (!telnet) {
            ++got;
          } else if (state == 0) {
            b == 255 ? void(state = 1) : void(++got);
          } else if (state == 1) {
            state = b >= 251 ? 2 : 0;
          } else {
            state = 0;
          }
        }
      }
      done.store(true);
    });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
};

struct Result {
  double seconds = 0;
  double writesPerKb = 0;
};

// The door's side: a threaded machine with one UART on COM1 wired to the
// line, the UART driver installed, the port opened as the door opens it.
struct DoorSide {
  Machine machine{[] {
    MachineConfig config;
    config.threaded = true;
    return config;
  }()};
  CallerLine* line = nullptr;
  PortRecord* port = nullptr;

  void Bring(std::unique_ptr<CallerLine> opened, const UartConfig& uart) {
    line = opened.get();
    CallWait wait;
    std::string error;
    if (line->WaitForCaller(wait, error) != WaitResult::Answered) {
      std::fprintf(stderr, "line_throughput: %s\n", error.c_str());
      std::exit(1);
    }
    InstallUart(machine, uart, std::move(opened));
    machine.Start();
    PortLayerInit();
    UartDriverInit();
    TickTimerInit();
    PortOpen(port, 0, 1000, 1000);
    if (commError != 0) {
      std::fprintf(stderr, "line_throughput: open failed: %u\n", commError);
      std::exit(1);
    }
    PortSetLine(port, 115200, 0, 8, 1);
    PortClearOptions(port, 0x30);
    PortSetDtr(port, true);
    PortSetRts(port, true);
  }

  // As the door's SendToCaller does it, byte by byte.
  void Send(const std::string& bytes) {
    for (char c : bytes) {
      if (PortOutputFree(port) == 0) PortDrain(port, 100);
      PortSend(port, static_cast<std::uint8_t>(c));
    }
  }

  ~DoorSide() {
    PortClose(port);
    machine.Stop();
    if (line) line->Close();
  }
};

std::unique_ptr<CallerLine> Open(const std::string& value, UartConfig& uart) {
  const LineSpecResult parsed = ParseLineSpec(value, 0);
  if (!parsed.ok) {
    std::fprintf(stderr, "line_throughput: %s: %s\n", value.c_str(), parsed.error.c_str());
    std::exit(1);
  }
  uart = parsed.setting.uart;
  std::string error;
  std::unique_ptr<CallerLine> line = OpenLine(parsed.setting, error);
  if (!line) {
    std::fprintf(stderr, "line_throughput: %s: %s\n", value.c_str(), error.c_str());
    std::exit(1);
  }
  return line;
}

Result DoorRun(const std::string& value, bool socketLine, std::size_t bytes, int& masterOut) {
  UartConfig uart;
  std::unique_ptr<CallerLine> line;
  int callerFd = -1;
  int master = -1, slave = -1;
  if (socketLine) {
    line = Open(value, uart);
    const std::string place = line->CallerPlace();
    const int port = std::stoi(place.substr(place.rfind(':') + 1));
    std::thread dial([&] { callerFd = loopback::MustDial(port, false, "line_throughput"); });
    DoorSide* door = new DoorSide;
    door->Bring(std::move(line), uart);
    dial.join();
    (void)door;
    Reader reader;
    reader.fd = callerFd;
    reader.expected = bytes;
    reader.telnet = value.rfind("telnet", 0) == 0;
    reader.Start();
    const std::string payload = Payload(bytes);
    counting.store(true);
    const long writesBefore = WriteCalls();
    const Clock::time_point start = Clock::now();
    door->Send(payload);
    reader.Join();
    counting.store(false);
    Result result;
    result.seconds = std::chrono::duration<double>(reader.last - start).count();
    result.writesPerKb = static_cast<double>(WriteCalls() - writesBefore) / (bytes / 1024.0);
    delete door;
    close(callerFd);
    return result;
  }
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::exit(1);
  termios modes{};
  tcgetattr(master, &modes);
  cfmakeraw(&modes);
  tcsetattr(master, TCSANOW, &modes);
  line = Open(ttyname(slave), uart);
  DoorSide* door = new DoorSide;
  door->Bring(std::move(line), uart);
  Reader reader;
  reader.fd = master;
  reader.expected = bytes;
  reader.Start();
  const std::string payload = Payload(bytes);
  counting.store(true);
  const long writesBefore = WriteCalls();
  const Clock::time_point start = Clock::now();
  door->Send(payload);
  reader.Join();
  counting.store(false);
  Result result;
  result.seconds = std::chrono::duration<double>(reader.last - start).count();
  result.writesPerKb = static_cast<double>(WriteCalls() - writesBefore) / (bytes / 1024.0);
  delete door;
  close(slave);
  masterOut = master;
  close(master);
  return result;
}

double PlainRun(bool socketLine, std::size_t bytes) {
  int writeFd = -1, readFd = -1;
  int listener = -1;
  if (socketLine) {
    int port = 0;
    listener = loopback::Listen(port, "line_throughput");
    writeFd = loopback::MustDial(port, false, "line_throughput");
    readFd = accept(listener, nullptr, nullptr);
    const int one = 1;
    setsockopt(writeFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  } else {
    if (openpty(&readFd, &writeFd, nullptr, nullptr, nullptr) != 0) std::exit(1);
    termios modes{};
    tcgetattr(writeFd, &modes);
    cfmakeraw(&modes);
    tcsetattr(writeFd, TCSANOW, &modes);
  }
  Reader reader;
  reader.fd = readFd;
  reader.expected = bytes;
  reader.Start();
  const std::string payload = Payload(bytes);
  const Clock::time_point start = Clock::now();
  for (std::size_t at = 0; at < payload.size(); at += kPlainChunk) {
    std::size_t left = std::min(kPlainChunk, payload.size() - at);
    const char* data = payload.data() + at;
    while (left > 0) {
      const ssize_t n = write(writeFd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) std::exit(1);
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  reader.Join();
  const double seconds = std::chrono::duration<double>(reader.last - start).count();
  close(writeFd);
  close(readFd);
  if (listener >= 0) close(listener);
  return seconds;
}

void Compare(const char* name, const std::string& value, bool socketLine) {
  double doorBest = 1e9, plainBest = 1e9, writesPerKb = 0;
  for (int i = 0; i < kRuns; ++i) {
    int unused = -1;
    const Result door = DoorRun(value, socketLine, kBytes, unused);
    if (door.seconds < doorBest) {
      doorBest = door.seconds;
      writesPerKb = door.writesPerKb;
    }
    plainBest = std::min(plainBest, PlainRun(socketLine, kBytes));
  }
  const double mb = kBytes / 1e6;
  std::printf("%-7s door %7.2f MB/s   plain %7.2f MB/s   share %.2f (goal >= 0.25)   writes/KB %.2f (goal <= 0.25)\n",
              name, mb / doorBest, mb / plainBest, plainBest / doorBest, writesPerKb);
}

void Paced() {
  constexpr std::size_t kPacedBytes = 11520 * 3;
  int unused = -1;
  const Result door = DoorRun("tcp:127.0.0.1:0,paced", true, kPacedBytes, unused);
  const double cps = kPacedBytes / door.seconds;
  std::printf("paced   115200 baud 8N1: %.0f characters a second, %.1f%% of 11,520 (goal >= 98%%)\n", cps,
              cps / 115.2);
}

}  // namespace

// The program's own write and send: the line code linked into this program
// calls them; each counts, then does what the C library's does.
namespace {
// Asked at every write, since descriptor numbers are reused from run to
// run: an eventfd is an anonymous inode, a line is not.
bool IsLineFd(int fd) {
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return !(n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("anon_inode:", 0) == 0);
}
template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (counting.load(std::memory_order_relaxed) && IsLineFd(fd)) lineWrites.fetch_add(1, std::memory_order_relaxed);
  return real(fd, data, size);
}

extern "C" ssize_t send(int fd, const void* data, size_t size, int flags) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, int)>("send");
  if (counting.load(std::memory_order_relaxed)) lineWrites.fetch_add(1, std::memory_order_relaxed);
  return real(fd, data, size, flags);
}

// Usage: bench_line_throughput [telnet] [pty] [paced]   (default: all three)
int main(int argc, char** argv) {
  auto wanted = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::string(argv[i]) == name) return true;
    }
    return false;
  };
  if (wanted("telnet")) Compare("telnet", "telnet:127.0.0.1:0", true);
  if (wanted("pty")) Compare("pty", "", false);
  if (wanted("paced")) Paced();
  return 0;
}
