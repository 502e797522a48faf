// What the door's waits for a slow line cost: the real door (build/userlist)
// on a paced raw TCP line at 2400 baud 8N1 (tcp:127.0.0.1:PORT,paced), a
// 100-user list (about 25 s of sending), watched from outside over 5 s
// while it sends, its transmit buffer full and the line emptying it (the
// door waits in its drain), and over 5 s at its prompt before that; beside
// a program blocked in poll over the same spans, the floor of a wait.
// Printed for each: wake-ups a second of all the process's threads (the
// scheduler's count of times each was put on a CPU), CPU as a share of one
// core, and the characters the caller got a second while the door sent,
// with the door's wake-ups per character beside the 1/16 that refilling a
// 16550A's transmit FIFO each time it empties would need.
//
// Goal: the drain costs no more CPU than the same door idle at its prompt.
//
// Usage: bench_port_drain [BUILD_DIR]   (default: the directory above this program)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/door_process.h"
#include "bench/loopback.h"
#include "bench/process_load.h"
#include "bench/whole_run.h"

namespace {

using namespace whole_run;

constexpr auto kWatch = std::chrono::milliseconds(5'000);
constexpr int kSlices = 5;

// Reads whatever the door sends for `span`; the count of data bytes.
std::size_t ReadFor(int fd, door_process::TelnetData* decoder, std::string& data, Clock::duration span) {
  const Clock::time_point end = Clock::now() + span;
  const std::size_t before = data.size();
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    if (decoder) {
      decoder->Add(buffer, static_cast<std::size_t>(n), data);
    } else {
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return data.size() - before;
}

void PrintLoad(const char* who, const process_load::Watched& load) {
  std::printf("  %s: ", who);
  process_load::PrintLoad(load);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = BuildDir(argc, argv);
  ScratchDir scratch("port_drain");
  const fs::path bbs = scratch.Root() / "bbs";
  MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(bbs.string()) +
              " --users 100 --user-files cnf --seed 7 --remote --port 1 --baud 2400",
          "bbsgen");

  // The floor: a program blocked in poll for the whole run.
  const pid_t waiter = fork();
  if (waiter == 0) {
    poll(nullptr, 0, 60'000);
    _exit(0);
  }

  door_process::Door door("port_drain", build / "userlist", bbs);
  const int port = loopback::FreePort("port_drain");
  door.Start({"DOOR_COM1=tcp:127.0.0.1:" + std::to_string(port) + ",paced"});
  const int fd = door.Dial(port, true);
  std::string data;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (data.find(kPromptMark) == std::string::npos) {
    if (ReadFor(fd, nullptr, data, std::chrono::milliseconds(100)) == 0 && door.Ended()) {
      door.Fail("the door ended before its prompt: " + door.Status());
    }
    if (Clock::now() > deadline) door.Fail("no search prompt within 30 s: " + door.Status());
  }
  ReadFor(fd, nullptr, data, std::chrono::milliseconds(500));  // what follows the prompt settles

  auto watch = [&](process_load::Watched& doorLoad, process_load::Watched& waiterLoad, std::size_t& got) {
    got = 0;
    const auto watched = process_load::Watch(
        {[&] { return process_load::Read(door.Pid()); }, [&] { return process_load::Read(waiter); }}, kSlices,
        kWatch / kSlices, [&](std::chrono::milliseconds slice) { got += ReadFor(fd, nullptr, data, slice); });
    doorLoad = watched[0];
    waiterLoad = watched[1];
    if (door.Ended()) door.Fail("the door ended while it was watched: " + door.Status());
  };
  process_load::Watched idle, idleWaiter, drain, drainWaiter;
  std::size_t got = 0;
  watch(idle, idleWaiter, got);
  if (write(fd, "\r", 1) != 1) return 1;
  ReadFor(fd, nullptr, data, std::chrono::milliseconds(500));  // the list is built, the buffer fills
  watch(drain, drainWaiter, got);

  // The door is ended with its object: after a hang-up on a paced line it
  // goes on sending the rest of the list at the line's speed.
  close(fd);
  kill(waiter, SIGKILL);
  waitpid(waiter, nullptr, 0);

  std::printf("the door on a paced line at 2400 baud, %g s at its prompt, then %g s sending its list, on %d cores\n"
              "([min median max] of %g s slices):\n",
              Seconds(kWatch), Seconds(kWatch), Cores(), Seconds(kWatch) / kSlices);
  // A 16550A's 16-byte transmit FIFO, refilled when it empties, needs the
  // program 15 times a second at 240 characters a second.
  std::printf("sending: the caller got %.0f characters a second (the line: 240); the door woke %.2f times a "
              "character (a 16550A refilled a FIFO at a time: 1/16)\n",
              static_cast<double>(got) / Seconds(kWatch),
              got > 0 ? static_cast<double>(drain.whole.runs) / static_cast<double>(got) : 0.0);
  PrintLoad("door draining its transmit buffer", drain);
  PrintLoad("a program blocked in poll, same span", drainWaiter);
  PrintLoad("door idle at its prompt", idle);
  PrintLoad("a program blocked in poll, same span", idleWaiter);
  const double ratio = idle.whole.cpuSeconds > 0 ? drain.whole.cpuSeconds / idle.whole.cpuSeconds : 0;
  std::printf("door's CPU draining over its CPU at the prompt: %.2f", ratio);
  PrintGoal(ratio, "<=", 1);
  return 0;
}
