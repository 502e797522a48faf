// Many callers asking for the list at the same moment: N real doors
// (build/userlist, default 250), each started as a BBS starts a node's door,
// in a node directory of its own (a door keeps its list file in its current
// directory) with one Users.Cnf for all (570 users: a list of about 35 KB),
// each on its own telnet:127.0.0.1:PORT line with a caller connected and at
// the search prompt (reaching it is not timed). All callers press Enter at
// once; timed from the first Enter to the last byte of every caller's list,
// each list checked against the one a door alone sends. Baseline in the
// same run, the rounds taken in turn: N plain programs, each blocked in
// read on a TCP socket of its own until the same Enter, then writing the
// same list bytes in 64 KB writes. The same readers take both (a thread a
// core, at most 16, each with its share of the callers, epoll and 64 KB
// reads).
//
// Printed: min, median and max over the rounds of the whole (first Enter to
// the last byte of the last list) for each side and their ratio, and each
// caller's own time (its Enter to its list's last byte) over all rounds.
// No goal.
//
// Bounds: the door ports come from below the kernel's ephemeral range (so
// that no caller's own port can take one), checked free; descriptors are
// raised to what N callers need, and fewer callers are taken, with a
// message, when the limit allows fewer; the rounds stop early, with a
// message, when another would pass the run's 50 s; every wait ends at that
// bound with the reason.
//
// Usage: bench_many_callers [BUILD_DIR] [--callers N] [--users N] [--rounds N]
//        (at most 1000 callers, 20000 users, 100 rounds)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_process.h"
#include "bench/loopback.h"
#include "bench/whole_run.h"

namespace {

using namespace whole_run;

constexpr const char* kWho = "many_callers";
constexpr int kDefaultCallers = 250;
constexpr int kDefaultUsers = 570;
constexpr int kDefaultRounds = 5;
constexpr auto kBudget = std::chrono::seconds(50);
constexpr int kSpareDescriptors = 64;  // standard streams, epoll, pipes, the listener

// Kept at namespace scope so that a failure anywhere (Door::Fail ends the
// program with std::exit) still kills every door and writer still running
// and removes the scratch directory: destroyed in the reverse order.
std::unique_ptr<ScratchDir> gScratch;
std::vector<std::unique_ptr<door_process::Door>> gDoors;
struct Writers {
  std::vector<pid_t> pids;
  ~Writers() {
    for (pid_t pid : pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
} gWriters;

Clock::time_point gEnd;  // when the whole run must be over

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kWho, message.c_str());
  std::exit(1);
}

// `count` ports for the doors to listen on, the first free ones below the
// ephemeral range, checked as the door binds (SO_REUSEADDR, then listen).
std::vector<int> DoorPorts(int count) {
  int low = 32768;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  range >> low;
  std::vector<int> ports;
  for (int port = low - 1; port >= 1024 && static_cast<int>(ports.size()) < count; --port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0) {
      ports.push_back(port);
    }
    close(fd);
  }
  return ports;
}

// The callers the descriptor limit allows (raised to its hard limit when
// that helps): one socket each, the same for both sides, plus spares.
int CallersAllowed(int wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) Fail(std::string("getrlimit: ") + std::strerror(errno));
  const rlim_t needed = static_cast<rlim_t>(wanted) + kSpareDescriptors;
  if (limit.rlim_cur < needed) {
    limit.rlim_cur = std::min(needed, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur >= needed) return wanted;
  const int allowed = static_cast<int>(limit.rlim_cur) - kSpareDescriptors;
  if (allowed < 1) Fail("the limit of " + std::to_string(limit.rlim_cur) + " open files leaves room for no caller");
  std::printf("%s: the limit of %llu open files allows %d callers, not %d: taking %d\n", kWho,
              static_cast<unsigned long long>(limit.rlim_cur), allowed, wanted, allowed);
  return allowed;
}

// One caller's end of its line and what came over it. What comes after
// the Enter is kept as it arrives (telnet taken out after the round, off
// the clock), so that both sides' reader does the same work.
struct Caller {
  int fd = -1;
  bool telnet = false;
  door_process::TelnetData decoder;
  std::string before;  // up to the Enter, telnet taken out
  std::string after;   // the bytes after the Enter as they came
  bool entered = false, closed = false;
  Clock::time_point enter, last;

  std::string List() {
    if (!telnet) return after;
    std::string list;
    decoder.Add(after.data(), after.size(), list);
    return list;
  }
};

// Reads the lines of callers [begin, end) until `done` holds; fails with
// `waiting` when the run's bound passes first.
class Reader {
 public:
  Reader(std::vector<Caller>& callers, std::size_t begin, std::size_t end)
      : callers_(callers), begin_(begin), end_(end), buffer_(1 << 16) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) Fail(std::string("epoll_create1: ") + std::strerror(errno));
    for (std::size_t i = begin_; i < end_; ++i) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = i;
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, callers_[i].fd, &event) != 0) {
        Fail(std::string("epoll_ctl: ") + std::strerror(errno));
      }
    }
  }
  ~Reader() { close(epoll_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // `waiting` says what was still awaited, for the message.
  template <typename Done, typename Waiting>
  void Until(Done done, Waiting waiting) {
    std::vector<epoll_event> events(end_ - begin_);
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(gEnd - Clock::now()).count();
      if (left <= 0) Fail(waiting() + " when the run's " + std::to_string(kBudget.count()) + " s were up");
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(std::min<long long>(left, 1000)));
      if (n < 0 && errno != EINTR) Fail(std::string("epoll_wait: ") + std::strerror(errno));
      for (int e = 0; e < n; ++e) Take(callers_[events[e].data.u64]);
    }
  }

  std::size_t Open() const {
    return static_cast<std::size_t>(std::count_if(callers_.begin() + static_cast<std::ptrdiff_t>(begin_),
                                                  callers_.begin() + static_cast<std::ptrdiff_t>(end_),
                                                  [](const Caller& c) { return !c.closed; }));
  }
  // Reads each line to its close.
  void ToTheEnd(const char* what) {
    Until([this] { return Open() == 0; },
          [&] { return std::to_string(Open()) + " of a reader's " + std::to_string(end_ - begin_) + " callers " + what; });
  }

 private:
  void Take(Caller& c) {
    const ssize_t n = read(c.fd, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      c.closed = true;
      epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
      return;
    }
    const auto size = static_cast<std::size_t>(n);
    if (!c.entered) {
      if (c.telnet) {
        c.decoder.Add(buffer_.data(), size, c.before);
      } else {
        c.before.append(buffer_.data(), size);
      }
      return;
    }
    c.last = Clock::now();
    c.after.append(buffer_.data(), size);
  }

  std::vector<Caller>& callers_;
  std::size_t begin_, end_;
  std::vector<char> buffer_;
  int epoll_ = -1;
};

// The timed part of a round. The callers are shared among reader threads,
// one a core (at most 16), as independent callers would read; each waits
// in epoll before the first Enter. Then all callers press Enter, one after
// the other as fast as the loop goes, the round's clock started before the
// first, and each reader takes its callers' bytes to the close. Room for
// `expected` bytes and a little telnet is made first, off the clock.
Clock::time_point EnterAndRead(std::vector<Caller>& callers, std::size_t expected, const char* what) {
  for (Caller& c : callers) {
    c.after.reserve(expected + expected / 64 + 64);
    c.entered = true;
  }
  const std::size_t n = callers.size();
  const std::size_t threads = std::min<std::size_t>({static_cast<std::size_t>(Cores()), n, 16});
  std::vector<std::unique_ptr<Reader>> readers;
  for (std::size_t t = 0; t < threads; ++t) {
    readers.push_back(std::make_unique<Reader>(callers, t * n / threads, (t + 1) * n / threads));
  }
  std::latch waiting(static_cast<std::ptrdiff_t>(threads));
  std::vector<std::thread> running;
  for (auto& reader : readers) {
    running.emplace_back([&waiting, &reader, what] {
      waiting.count_down();
      reader->ToTheEnd(what);
    });
  }
  waiting.wait();
  const Clock::time_point first = Clock::now();
  for (Caller& c : callers) {
    c.enter = Clock::now();
    if (send(c.fd, "\r", 1, MSG_NOSIGNAL) != 1) Fail(std::string("send: ") + std::strerror(errno));
  }
  for (std::thread& t : running) t.join();
  return first;
}

struct Round {
  double whole = 0;             // first Enter to the last byte of the last list
  std::vector<double> callers;  // each caller's Enter to its last byte
};

Round Figures(const std::vector<Caller>& callers, Clock::time_point first) {
  Round round;
  Clock::time_point last = first;
  for (const Caller& c : callers) {
    const Clock::time_point end = std::max(c.enter, c.last);
    last = std::max(last, end);
    round.callers.push_back(Seconds(end - c.enter));
  }
  round.whole = Seconds(last - first);
  return round;
}

// One round of the doors: each started in its node directory on its port,
// dialled, and read to the end of its prompt (the space after the mark: no
// byte of the prompt then comes after the Enter); then the Enters and the
// lists, each checked against `expected`, which an empty one takes from the
// first door.
Round DoorRound(const fs::path& build, const std::vector<fs::path>& nodes, const std::vector<int>& ports,
                std::string& expected) {
  const std::size_t n = ports.size();
  for (std::size_t i = 0; i < n; ++i) {
    gDoors.push_back(std::make_unique<door_process::Door>(kWho, build / "userlist", nodes[i]));
    gDoors.back()->Start({"DOOR_COM1=telnet:127.0.0.1:" + std::to_string(ports[i])});
  }
  std::vector<Caller> callers(n);
  for (std::size_t i = 0; i < n; ++i) {
    callers[i].fd = gDoors[i]->Dial(ports[i], true);
    callers[i].telnet = true;
  }
  const std::string prompt = std::string(kPromptMark) + " ";
  auto atPrompt = [&](const Caller& c) { return c.before.find(prompt) != std::string::npos; };
  Reader(callers, 0, n).Until(
      [&] {
        for (std::size_t i = 0; i < n; ++i) {
          if (callers[i].closed && !atPrompt(callers[i])) {
            gDoors[i]->Ended();
            gDoors[i]->Fail("a door's line closed before its prompt: " + gDoors[i]->Status());
          }
        }
        return std::all_of(callers.begin(), callers.end(), atPrompt);
      },
      [&] {
        return std::to_string(std::count_if(callers.begin(), callers.end(), atPrompt)) + " of " +
               std::to_string(n) + " doors showed their prompt";
      });
  const Clock::time_point first = EnterAndRead(callers, expected.size(), "still had their list coming");
  const Round round = Figures(callers, first);
  for (Caller& c : callers) close(c.fd);
  for (std::size_t i = 0; i < n; ++i) {
    door_process::Door& door = *gDoors[i];
    while (!door.Ended()) {
      if (Clock::now() > gEnd) door.Fail("a door did not end after its list");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!door.Wait()) door.Fail("a door's run failed: " + door.Status());
    const std::string list = callers[i].List();
    if (expected.empty()) expected = list;
    if (list != expected || list.empty()) {
      door.Fail("a caller got " + std::to_string(list.size()) + " bytes after its Enter, not the " +
                std::to_string(expected.size()) + " of the list a door alone sends");
    }
  }
  gDoors.clear();
  return round;
}

// A plain program on `line`: blocked in read until the caller's Enter, then
// `bytes` in 64 KB writes. It says on `ready` that it is about to read, as
// a door's prompt says it waits.
[[noreturn]] void PlainWriter(int line, int ready, const std::string& bytes) {
  char enter;
  if (write(ready, "r", 1) != 1 || read(line, &enter, 1) != 1) _exit(1);
  _exit(WriteAll(line, bytes, 1 << 16) ? 0 : 1);
}

// One round of the plain programs, each on a TCP connection of its own.
Round PlainRound(int count, const std::string& expected) {
  int port = 0;
  const int listener = loopback::Listen(port, kWho);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
  std::vector<Caller> callers(static_cast<std::size_t>(count));
  for (Caller& c : callers) {
    c.fd = loopback::MustDial(port, true, kWho);
    const int line = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (line < 0) Fail(std::string("accept: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      for (const Caller& other : callers) {
        if (other.fd >= 0) close(other.fd);
      }
      close(listener);
      close(ready[0]);
      PlainWriter(line, ready[1], expected);
    }
    gWriters.pids.push_back(pid);
    close(line);
  }
  close(listener);
  close(ready[1]);
  for (int waiting = count; waiting > 0;) {
    pollfd p{ready[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(gEnd - Clock::now()).count();
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      Fail(std::to_string(waiting) + " plain programs were not waiting when the run's time was up");
    }
    char mark[256];
    const ssize_t n = read(ready[0], mark, std::min<std::size_t>(sizeof mark, static_cast<std::size_t>(waiting)));
    if (n <= 0) Fail("a plain program ended before it waited");
    waiting -= static_cast<int>(n);
  }
  close(ready[0]);
  const Clock::time_point first = EnterAndRead(callers, expected.size(), "still had their bytes coming");
  const Round round = Figures(callers, first);
  for (Caller& c : callers) close(c.fd);
  for (pid_t pid : gWriters.pids) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Fail("a plain program's run failed");
    }
  }
  gWriters.pids.clear();
  for (Caller& c : callers) {
    if (c.List() != expected) {
      Fail("a plain program's caller got " + std::to_string(c.after.size()) + " bytes, not the list's " +
           std::to_string(expected.size()));
    }
  }
  return round;
}

// Node directories 1..count, each with its drop file and configuration for
// node 1 (the door's node argument), all naming one Users.Cnf of `users`.
std::vector<fs::path> MakeNodes(const fs::path& build, const fs::path& root, int count, int users) {
  std::vector<fs::path> nodes;
  const std::string common = " --users-cnf-dir " + ShellQuote((root / "users").string()) + " --users " +
                             std::to_string(users) + " --seed 7 --remote --port 1 --baud 115200";
  for (int i = 1; i <= count; ++i) {
    nodes.push_back(root / ("node" + std::to_string(i)));
    MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(nodes.back().string()) + common +
                (i == 1 ? " --user-files cnf" : " --user-files none"),
            "bbsgen");
  }
  return nodes;
}

void PrintEach(const char* label, const std::vector<Round>& rounds) {
  Times each;
  for (const Round& r : rounds) {
    for (double s : r.callers) each.Add(s);
  }
  PrintTimes(label, each);
}

int Number(const char* text, const std::string& option, long most) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > most) {
    Fail(option + " takes a whole number from 1 to " + std::to_string(most) + ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  gEnd = start + kBudget;
  int callers = kDefaultCallers, users = kDefaultUsers, rounds = kDefaultRounds;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--callers" || arg == "--users" || arg == "--rounds") && i + 1 < argc) {
      // A door waiting at its prompt holds about 4 MB, and every caller's
      // list is kept to be checked (20,000 users: about 1.2 MB each): the
      // bounds keep a run within a few GB.
      const int value = Number(argv[++i], arg, arg == "--callers" ? 1000 : arg == "--users" ? 20'000 : 100);
      (arg == "--callers" ? callers : arg == "--users" ? users : rounds) = value;
    } else if (arg.starts_with("--")) {
      Fail("unknown option " + arg + " (usage: bench_many_callers [BUILD_DIR] [--callers N] [--users N] "
           "[--rounds N])");
    } else {
      rest.push_back(argv[i]);
    }
  }
  const fs::path build = BuildDir(static_cast<int>(rest.size()), rest.data());
  callers = CallersAllowed(callers);
  const std::vector<int> ports = DoorPorts(callers);
  if (static_cast<int>(ports.size()) < callers) {
    std::printf("%s: only %zu free ports below the ephemeral range: taking %zu callers\n", kWho, ports.size(),
                ports.size());
    callers = static_cast<int>(ports.size());
    if (callers == 0) Fail("no free port for a door");
  }
  gScratch = std::make_unique<ScratchDir>(kWho);
  const std::vector<fs::path> nodes = MakeNodes(build, gScratch->Root(), callers, users);

  // The list a caller gets, from one door alone, untimed.
  std::string expected;
  DoorRound(build, nodes, {ports[0]}, expected);

  std::vector<Round> doorRounds, plainRounds;
  double longest = 0;
  for (int r = 0; r < rounds; ++r) {
    const Clock::time_point roundStart = Clock::now();
    if (r > 0 && roundStart + std::chrono::duration<double>(2 * longest) > gEnd) {
      std::printf("%s: stopped after %d of %d rounds to end within the run's %lld s\n", kWho, r, rounds,
                  static_cast<long long>(kBudget.count()));
      break;
    }
    doorRounds.push_back(DoorRound(build, nodes, ports, expected));
    plainRounds.push_back(PlainRound(callers, expected));
    longest = std::max(longest, Seconds(Clock::now() - roundStart));
  }

  Times door, plain;
  for (const Round& r : doorRounds) door.Add(r.whole);
  for (const Round& r : plainRounds) plain.Add(r.whole);
  std::printf("%d callers press Enter at once, each for a list of %d users (%zu bytes), %zu rounds, %d cores:\n",
              callers, users, expected.size(), doorRounds.size(), Cores());
  std::printf(" first Enter to the last byte of every caller's list:\n");
  PrintTimes("doors, a telnet line each on loopback", door);
  PrintTimes("plain programs, 64 KB writes, a socket each", plain);
  PrintRatio("doors / plain programs", door, plain);
  std::printf(" each caller, its Enter to its list's last byte (all rounds):\n");
  PrintEach("doors", doorRounds);
  PrintEach("plain programs", plainRounds);
  std::printf("no goal; %.1f s in all\n", Seconds(Clock::now() - start));
  return 0;
}
