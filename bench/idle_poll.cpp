// What a door waiting at its prompt costs, measured from outside: the real
// door (build/userlist), a local call with the status bar on, each on an
// 80x25 pseudo-terminal of its own, beside `cat` blocked in read on the
// same kind of terminal (raw, no echo: it echoes what it reads), watched
// over the same 10.4 s.
//
//   one door    wake-ups a second of all its threads (the scheduler's count
//               of times each was put on a CPU, /proc/PID/task/*/schedstat),
//               context switches a second, CPU as a share of one core
//               (goal: <= 3 wake-ups a second)
//   echo        a key written into the terminal to its echo read back, 30
//               keys, the door's search field against cat's echo (goal:
//               median < 1 ms)
//   N doors     N doors at their prompts at once (default 250) against N
//               cats: the CPU of all of them together as a share of one
//               core (goal: <= 0.5%), and their wake-ups a second; and N
//               bare programs (bench_idle_bare) that wait on their
//               terminal and an eventfd and wake as often as the door must
//               for its bar's clock, doing nothing else: the floor of a
//               program that wakes once a second on this machine. The two
//               are watched in turns, a slice each, the kind not watched
//               stopped meanwhile: their wakes fall on the same moments,
//               and each kind's figure would move with the other's beside
//               it
//
// Usage: bench_idle_poll [BUILD_DIR] [--doors N]   (N 0 leaves the many out)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/door_process.h"
#include "bench/process_load.h"
#include "bench/whole_run.h"

namespace {

using namespace whole_run;

// Ten of the door's 19-tick waits (10.4 s), in slices of two: each program
// that wakes at that pace wakes as often in every slice, whatever its phase.
constexpr auto kWatch = std::chrono::milliseconds(10 * 19 * 65536 * 1000LL / 1193182);
constexpr int kSlices = 5;
constexpr int kKeys = 30;
// After a kind of program is let go on again, before it is watched: one of
// its waits and a little more. A program stopped in a timed wait makes its
// missed wake on going on, either at once or, where the wait starts again
// with the time it had left (ppoll), up to a wait later; only then is it
// back on the grid.
constexpr auto kCatchUp = std::chrono::milliseconds(19 * 65536 * 1000LL / 1193182 + 200);

// One program's terminal: the master the bench reads, and what came out.
struct Terminal {
  int master = -1;
  std::string output;
  bool prompted = false;  // the door's search prompt has shown
};

std::unique_ptr<Terminal> OpenTerminal(int& slave) {
  auto terminal = std::make_unique<Terminal>();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&terminal->master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("idle_poll: openpty");
    std::exit(1);
  }
  fcntl(terminal->master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return terminal;
}

// Reads whatever the programs write, for `span` or until `done` holds, so
// that no program blocks on a full terminal.
template <typename Done>
bool Pump(std::vector<Terminal*>& terminals, Clock::duration span, Done done) {
  const Clock::time_point end = Clock::now() + span;
  std::vector<pollfd> polls;
  for (Terminal* t : terminals) polls.push_back({t->master, POLLIN, 0});
  char buffer[4096];
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    if (poll(polls.data(), polls.size(), static_cast<int>(std::min<long long>(left, 100))) < 0) continue;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      if (!(polls[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        polls[i].fd = -1;  // the program is gone; its end is found by its owner
        continue;
      }
      Terminal& t = *terminals[i];
      t.output.append(buffer, static_cast<std::size_t>(n));
      if (!t.prompted && t.output.find(kPromptMark) != std::string::npos) t.prompted = true;
      if (t.output.size() > (1 << 16)) t.output.erase(0, t.output.size() - 4096);
    }
  }
  return true;
}

void Pump(std::vector<Terminal*>& terminals, Clock::duration span) {
  Pump(terminals, span, [] { return false; });
}

// `program` on the terminal's slave, put in raw mode: `cat` blocked in
// read is what a program waiting for a key costs.
pid_t StartOnTerminal(int slave, const char* program) {
  termios modes{};
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    execlp(program, program, nullptr);
    _exit(127);
  }
  if (pid < 0) {
    std::perror("idle_poll: fork");
    std::exit(1);
  }
  return pid;
}

// Programs of one kind, each on a terminal of its own, and their load.
struct Programs {
  std::vector<pid_t> pids;
  std::vector<std::unique_ptr<Terminal>> terminals;

  void Start(int count, const std::string& program) {
    if (program.find('/') != std::string::npos && access(program.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "idle_poll: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
      std::exit(1);
    }
    for (int i = 0; i < count; ++i) {
      int slave = -1;
      terminals.push_back(OpenTerminal(slave));
      pids.push_back(StartOnTerminal(slave, program.c_str()));
      close(slave);
    }
  }
  // Fails the bench when one has ended (it could not start, say).
  void CheckRunning(const char* what) const {
    for (pid_t pid : pids) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::fprintf(stderr, "idle_poll: %s ended (status %d)\n", what, status);
        std::exit(1);
      }
    }
  }
  process_load::Load Load() const {
    process_load::Load load;
    for (pid_t pid : pids) load += process_load::Read(pid);
    return load;
  }
  void Signal(int signal) const {
    for (pid_t pid : pids) kill(pid, signal);
  }
  ~Programs() {
    for (pid_t pid : pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (auto& t : terminals) close(t->master);
  }
};

// N doors and N cats, each on a terminal of its own, and with `bare` N
// bare programs as well.
struct Group {
  std::vector<std::unique_ptr<door_process::Door>> doors;
  std::vector<std::unique_ptr<Terminal>> doorTerminals;
  Programs cats, bares;
  std::vector<Terminal*> all;

  Group(const fs::path& build, const fs::path& bbs, int count, bool bare) {
    for (int i = 0; i < count; ++i) {
      int slave = -1;
      doorTerminals.push_back(OpenTerminal(slave));
      doors.push_back(std::make_unique<door_process::Door>("idle_poll", build / "userlist", bbs));
      doors.back()->Start({"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, slave);
      close(slave);
    }
    cats.Start(count, "cat");
    if (bare) bares.Start(count, (fs::absolute(build) / "bench" / "bench_idle_bare").string());
    for (auto& t : doorTerminals) all.push_back(t.get());
    for (auto& t : cats.terminals) all.push_back(t.get());
    for (auto& t : bares.terminals) all.push_back(t.get());
    const bool ready = Pump(all, std::chrono::seconds(60), [&] {
      return std::all_of(doorTerminals.begin(), doorTerminals.end(), [](auto& t) { return t->prompted; });
    });
    for (auto& door : doors) {
      if (door->Ended()) door->Fail("a door ended before its prompt: " + door->Status());
    }
    if (!ready) doors.front()->Fail("not every door showed its prompt within 60 s");
    Pump(all, std::chrono::seconds(1));  // what follows the prompt's drawing settles
  }
  ~Group() {
    doors.clear();
    for (auto& t : doorTerminals) close(t->master);
  }

  process_load::Load DoorLoad() const {
    process_load::Load load;
    for (const auto& door : doors) load += process_load::Read(door->Pid());
    return load;
  }

  void SignalDoors(int signal) const {
    for (const auto& door : doors) kill(door->Pid(), signal);
  }

  // The doors' (and the cats') loads and the bare programs', each watched
  // alone: in turns of a slice, the other kind stopped.
  void WatchInTurns(process_load::Watched& door, process_load::Watched& cat, process_load::Watched& bare) {
    const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kWatch / kSlices);
    for (process_load::Watched* w : {&door, &cat, &bare}) *w = process_load::Watched{{}, {}, Seconds(slice)};
    auto watch = [&](std::vector<std::pair<process_load::Watched*, std::function<process_load::Load()>>> subjects) {
      Pump(all, kCatchUp);
      std::vector<process_load::Load> start;
      for (auto& s : subjects) start.push_back(s.second());
      Pump(all, slice);
      for (std::size_t i = 0; i < subjects.size(); ++i) {
        const process_load::Load load = subjects[i].second() - start[i];
        subjects[i].first->slices.push_back(load);
        subjects[i].first->whole += load;
      }
    };
    for (int i = 0; i < kSlices; ++i) {
      bares.Signal(SIGSTOP);
      SignalDoors(SIGCONT);
      watch({{&door, [this] { return DoorLoad(); }}, {&cat, [this] { return cats.Load(); }}});
      SignalDoors(SIGSTOP);
      bares.Signal(SIGCONT);
      watch({{&bare, [this] { return bares.Load(); }}});
    }
    SignalDoors(SIGCONT);
    door.whole.threads = door.slices.back().threads;
    cat.whole.threads = cat.slices.back().threads;
    bare.whole.threads = bare.slices.back().threads;
    CheckEnded();
  }

  void CheckEnded() const {
    for (auto& d : doors) {
      if (d->Ended()) d->Fail("a door ended while it waited at its prompt: " + d->Status());
    }
    cats.CheckRunning("a cat");
    bares.CheckRunning("a bare program");
  }

  // The doors', the cats' and the bare programs' loads over the same span.
  void Watch(process_load::Watched& door, process_load::Watched& cat, process_load::Watched& bare) {
    const auto watched = process_load::Watch(
        {[this] { return DoorLoad(); }, [this] { return cats.Load(); }, [this] { return bares.Load(); }}, kSlices,
        kWatch / kSlices, [this](std::chrono::milliseconds slice) { Pump(all, slice); });
    door = watched[0];
    cat = watched[1];
    bare = watched[2];
    CheckEnded();
  }
};

// From a key written into `terminal` until it shows in what comes back.
double EchoSeconds(std::vector<Terminal*>& all, Terminal& terminal, char key) {
  const std::size_t from = terminal.output.size();
  const Clock::time_point sent = Clock::now();
  if (write(terminal.master, &key, 1) != 1) std::exit(1);
  if (!Pump(all, std::chrono::seconds(5),
            [&] { return terminal.output.find(key, std::min(from, terminal.output.size())) != std::string::npos; })) {
    std::fprintf(stderr, "idle_poll: no echo of a key within 5 s\n");
    std::exit(1);
  }
  return Seconds(Clock::now() - sent);
}

}  // namespace

int main(int argc, char** argv) {
  int many = 250;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--doors") == 0 && i + 1 < argc) {
      many = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  const fs::path build = BuildDir(static_cast<int>(rest.size()), rest.data());
  ScratchDir scratch("idle_poll");
  const fs::path bbs = scratch.Root() / "bbs";
  MakeBbs(build, bbs, 100, "--status-bar");

  process_load::Watched door, cat, bare;
  Times doorEcho, catEcho;
  {
    Group one(build, bbs, 1, false);
    one.Watch(door, cat, bare);
    std::printf("one door at its prompt (local call, status bar on) and cat blocked in read, %g s, on %d cores\n"
                "([min median max] of %g s slices):\n",
                Seconds(kWatch), Cores(), Seconds(kWatch) / kSlices);
    std::printf("  door (%d threads): ", door.whole.threads);
    process_load::PrintLoad(door);
    PrintGoal(door.WakeUpsPerSecond(), "<=", 3);
    std::printf("  cat: ");
    process_load::PrintLoad(cat);
    std::printf("\n");

    // Each key rubbed out again, so that the search field never fills.
    for (int i = 0; i < kKeys; ++i) {
      doorEcho.Add(EchoSeconds(one.all, *one.doorTerminals[0], 'Q'));
      if (write(one.doorTerminals[0]->master, "\b", 1) != 1) return 1;
      Pump(one.all, std::chrono::milliseconds(20));
      catEcho.Add(EchoSeconds(one.all, *one.cats.terminals[0], 'Q'));
      Pump(one.all, std::chrono::milliseconds(20));
    }
    std::printf("a key into the terminal to its echo, %d keys:\n", kKeys);
    PrintTimes("door (search prompt)", doorEcho);
    PrintTimes("cat (raw terminal)", catEcho);
    std::printf("door's echo: median %.3f ms", doorEcho.Median() * 1e3);
    PrintGoal(doorEcho.Median() * 1e3, "<", 1);
  }
  if (many > 0) {
    Group group(build, bbs, many, true);
    group.WatchInTurns(door, cat, bare);
    std::printf("%d doors at their prompts beside %d cats, and %d bare programs waking every 19 ticks, each kind\n"
                "watched alone for %g s in all (the other stopped), in turns of %g s:\n",
                many, many, many, Seconds(kWatch), Seconds(kWatch) / kSlices);
    std::printf("  doors in all: ");
    process_load::PrintLoad(door);
    PrintGoal(door.CorePercent(), "<=", 0.5);
    std::printf("  cats in all: ");
    process_load::PrintLoad(cat);
    std::printf("\n  bare programs in all: ");
    process_load::PrintLoad(bare);
    std::printf("\n  doors / bare programs, CPU: %.2f\n",
                bare.whole.cpuSeconds > 0 ? door.whole.cpuSeconds / bare.whole.cpuSeconds : 0.0);
  }
  return 0;
}
