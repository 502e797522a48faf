// The threaded machine: interrupts dispatched on the machine thread under
// the CPU lock, beside main-line code in InterruptGuards, and the idle wait
// of the key test. Built for ThreadSanitizer as well.

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/io.h"
#include "platform/keyboard.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/pumped_device.h"
#include "platform/pc/text_video_ram.h"

namespace {

constexpr int kIrq = 4;
constexpr std::uint8_t kVector = 0x0C;

// A device whose asynchronous side raises its IRQ when asked to, and whose
// line the handler drops again when it has served it, as a UART's would.
class RequestingDevice : public PumpedDevice {
 public:
  explicit RequestingDevice(Machine& machine) : machine_(machine) {}
  void Request() {
    pending_.store(true);
    machine_.KickMachineThread();
  }
  void Serve() { machine_.Pic().Lower(kIrq); }
  void Pump() override {
    if (pending_.exchange(false)) machine_.Pic().Raise(kIrq);
  }

 private:
  Machine& machine_;
  std::atomic<bool> pending_{false};
};

// State the handler and the main line share. `counter` and `mainInGuard`
// are plain on purpose: only the CPU lock keeps them apart.
RequestingDevice* device = nullptr;
long counter = 0;
bool mainInGuard = false;
std::atomic<bool> overlapped{false};
std::atomic<bool> handlerSawInterruptsOn{false};
std::atomic<int> handled{0};

void Handler() {
  if (InterruptsEnabled()) handlerSawInterruptsOn.store(true);
  if (mainInGuard) overlapped.store(true);
  ++counter;
  device->Serve();
  IoOut(0x20, 0x20);
  handled.fetch_add(1);
  handled.notify_all();
}

MachineConfig Threaded() {
  MachineConfig config;
  config.threaded = true;
  return config;
}

TEST(ThreadedMachine, HandlerAndGuardedMainLineNeverOverlap) {
  Machine machine(Threaded());
  ASSERT_EQ(Machine::Current(), &machine);
  auto owned = std::make_unique<RequestingDevice>(machine);
  device = owned.get();
  machine.AddDevice(std::move(owned));
  counter = 0;
  handled.store(0);
  SetInterruptVector(kVector, Handler);
  IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << kIrq)));
  machine.Start();

  constexpr int kRounds = 2000;
  std::thread line([] {
    for (int i = 0; i < kRounds; ++i) {
      device->Request();
      handled.wait(i);  // until the handler has run for this request
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    InterruptGuard guard;
    mainInGuard = true;
    ++counter;
    mainInGuard = false;
  }
  line.join();
  machine.Stop();
  {
    InterruptGuard guard;
    EXPECT_EQ(counter, 2L * kRounds);
  }
  EXPECT_EQ(handled.load(), kRounds);
  EXPECT_FALSE(overlapped.load());
  EXPECT_FALSE(handlerSawInterruptsOn.load());
  device = nullptr;
}

TEST(ThreadedMachine, KeyAlreadyWaitingIsSeenAtOnce) {
  Machine machine(Threaded());
  machine.Start();
  machine.Keyboard().PushChar('y');
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'y');
}

TEST(ThreadedMachine, KeyTypedWhileTheLoopPollsIsSeen) {
  Machine machine(Threaded());
  machine.Start();
  std::atomic<bool> polling{false};
  std::thread typist([&] {
    polling.wait(false);
    machine.Keyboard().PushChar('k');
  });
  polling.store(true);
  polling.notify_all();
  while (!KeyPressed()) {
  }
  typist.join();
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_FALSE(KeyPressed());
}

TEST(ThreadedMachine, ReadKeyWaitsForTheKey) {
  Machine machine(Threaded());
  machine.Start();
  std::atomic<bool> reading{false};
  std::thread typist([&] {
    reading.wait(false);
    machine.Keyboard().PushExtended(0x3B);
  });
  reading.store(true);
  reading.notify_all();
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x3B);
  typist.join();
}

// A poll that watches the clock for nothing before a tick sleeps until that
// tick has begun, and a key ends the sleep at once however far off it is.
TEST(ThreadedMachine, AnIdleWaitUntilATickEndsThereOrAtAKey) {
  Machine machine(Threaded());
  machine.Start();
  (void)KeyPressed();  // the first wait of a machine returns at once
  const std::uint32_t start = machine.TickCount();
  EXPECT_FALSE(KeyPressed(start + 3));
  EXPECT_GE(machine.TickCount() - start, 3u);

  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    machine.Keyboard().PushChar('k');
  });
  const std::uint32_t before = machine.TickCount();
  // Other activity ends a wait too (the clock's interrupt of the tick the
  // first wait ended at can come late on a loaded machine), and the door's
  // loop then polls again: only the key may end the minute's wait.
  bool pressed = false;
  while (!pressed && machine.TickCount() - before < 18u * 60) pressed = KeyPressed(before + 18 * 60);
  typist.join();
  EXPECT_TRUE(pressed);
  EXPECT_LT(machine.TickCount() - before, 18u * 30);
  EXPECT_EQ(ReadKey(), 'k');
}

// What the program writes after a wake by the clock alone (a bar's clock)
// it shows itself at its next wait, through the terminal's callback, and
// the terminal's thread is not woken for it; after any other wake a change
// wakes that thread as ever.
TEST(ThreadedMachine, AChangeAfterAWakeByTheClockIsShownByTheMainLine) {
  Machine machine(Threaded());
  TextVideoRam& video = machine.Video();
  ASSERT_TRUE(video.OpenChangeNotice());
  int shown = 0;
  machine.ShowBeforeIdle([&] {
    ++shown;
    video.ArmChangeNotice();  // drawn
  });
  machine.Start();
  auto readable = [&] {
    pollfd fd{video.ChangeNoticeFd(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1;
  };
  (void)KeyPressed();
  video.ArmChangeNotice();
  EXPECT_FALSE(KeyPressed(machine.TickCount() + 1));  // woken by the clock
  const int shownBefore = shown;
  ConsoleWrite("12:00:01");
  EXPECT_FALSE(readable());
  EXPECT_FALSE(KeyPressed());  // the next wait shows it
  EXPECT_GT(shown, shownBefore);
  EXPECT_FALSE(readable());

  machine.Keyboard().PushChar('k');  // a wake by a key
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'k');
  video.ArmChangeNotice();
  ConsoleWrite("k");
  EXPECT_TRUE(readable());

  // Nothing new since the terminal read the screen: the waits leave it be.
  video.TakeChangeNotice();
  video.ArmChangeNotice();
  const int shownAfter = shown;
  EXPECT_FALSE(KeyPressed(machine.TickCount() + 1));
  EXPECT_FALSE(KeyPressed(machine.TickCount() + 1));
  EXPECT_EQ(shown, shownAfter);
  machine.ShowBeforeIdle({});
}

std::atomic<int> wakeups{0};
void CountingHandler() {
  wakeups.fetch_add(1);
  IoOut(0x20, 0x20);
}

TEST(ThreadedMachine, InterruptIsSeenByAPollingLoop) {
  Machine machine(Threaded());
  wakeups.store(0);
  SetInterruptVector(0x0D, CountingHandler);
  IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << 5)));
  machine.Start();
  std::atomic<bool> polling{false};
  std::thread raiser([&] {
    polling.wait(false);
    machine.Pic().Raise(5);
  });
  polling.store(true);
  polling.notify_all();
  while (wakeups.load() == 0) EXPECT_FALSE(KeyPressed());
  raiser.join();
  EXPECT_EQ(wakeups.load(), 1);
}

// A request raised while the main line holds the CPU lock is taken by the
// main line itself when its outermost guard ends, before the scope returns,
// as STI takes a pending interrupt: no thread switch, no wait.
std::thread::id handlerThread;
int takenOnRelease = 0;
void RecordingHandler() {
  handlerThread = std::this_thread::get_id();
  ++takenOnRelease;
  IoOut(0x20, 0x20);
}

TEST(ThreadedMachine, AGuardsEndTakesTheRequestOnItsOwnThread) {
  Machine machine(Threaded());
  takenOnRelease = 0;
  SetInterruptVector(0x0D, RecordingHandler);
  IoOut(0x21, static_cast<std::uint8_t>(IoIn(0x21) & ~(1 << 5)));
  // The machine thread is not started: nothing but the guard's end can take
  // the request (a running machine thread that happens to be awake may take
  // one first, which is no fault, but not what this shows).
  for (int round = 1; round <= 200; ++round) {
    {
      InterruptGuard guard;
      machine.Pic().Raise(5);
      EXPECT_EQ(takenOnRelease, round - 1);
    }
    int seen;
    {
      InterruptGuard guard;
      seen = takenOnRelease;
      machine.Pic().Lower(5);
    }
    ASSERT_EQ(seen, round);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
  }
}

}  // namespace
