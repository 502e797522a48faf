#include "platform/pc/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/pc/bios_irq9_redirect.h"
#include "platform/pc/cga_status_port.h"
#include "platform/pc/cpu_state.h"
#include "platform/pc/day_clock.h"
#include "platform/pc/device_lock.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/pumped_device.h"
#include "platform/pc/text_video_ram.h"

std::atomic<Machine*> Machine::current_{nullptr};

namespace {
// Set on a machine thread for its whole life: a request raised there is
// dispatched by its own loop and needs no wake-up.
thread_local const Machine* machineThreadOf = nullptr;
std::atomic<std::uint64_t> nextSerial{1};

// A handler that re-raises its own line at once would keep the machine
// thread busy for ever; between two interrupts the main line gets the CPU
// lock back, and Step() delivers at most this many so a test cannot hang.
constexpr int kDispatchesPerStep = 256;

constexpr std::int64_t kMicrosPerTick = kTimerDivisor * 1'000'000 / kTimerInputHz;  // 54925

// Nonblocking eventfd. A manual machine never waits on it; a threaded one
// cannot run without it.
int OpenEventFd(bool required) {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0 && required) {
    std::perror("machine: eventfd");
    std::abort();
  }
  return fd;
}

void SignalEventFd(int fd) {
  if (fd < 0) return;
  const std::uint64_t one = 1;
  // EAGAIN means the counter is already nonzero, which is all a wake needs.
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

// The idle wait sleeps on a futex rather than a descriptor: a wake by the
// clock then takes no file reference (which a many-threaded process pays
// for on every wake of a poll), sets up no poll table and leaves nothing to
// drain. It sleeps only while `word` still holds `seen`.
int FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, const timespec& timeout) {
  return static_cast<int>(
      syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0));
}

void FutexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void DrainEventFd(int fd) {
  if (fd < 0) return;
  std::uint64_t count = 0;
  // EAGAIN: nothing was pending.
  [[maybe_unused]] ssize_t got = read(fd, &count, sizeof count);
}

// Ticks from `nowTick` to `untilTick`, across midnight; at least one.
std::uint32_t TicksAhead(std::uint32_t nowTick, std::uint32_t untilTick) {
  const std::uint32_t ahead = (untilTick % kTicksPerDay + kTicksPerDay - nowTick % kTicksPerDay) % kTicksPerDay;
  return ahead == 0 ? 1 : ahead;
}

timespec ToTimespec(std::int64_t micros) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(micros / 1'000'000);
  ts.tv_nsec = static_cast<long>((micros % 1'000'000) * 1000);
  return ts;
}
}  // namespace

struct Machine::Impl {
  Machine& self;
  MachineConfig config;
  std::uint64_t serial;
  TextVideoRam video;
  KeyboardBuffer keyboard;
  CpuState cpu;
  IoBus bus;
  Pic8259Pair pic;
  CgaStatusPort cgaStatus;

  std::atomic<std::int64_t> fakeMicros{0};
  std::atomic<std::int64_t> fakeSteadyMicros{0};
  const std::chrono::steady_clock::time_point steadyEpoch = std::chrono::steady_clock::now();
  // Midnights the fake clock has passed, and those the midnight flag has
  // been cleared for.
  std::atomic<std::int64_t> fakeMidnights{0};
  std::atomic<std::int64_t> midnightsCleared{0};

  // The timer wired to the host: the time of day at power-on, and the
  // monotonic clock's reading then.
  bool hostTimer = false;
  std::int64_t bootWallMicros = 0;
  std::int64_t bootSteadyMicros = 0;

  // Idle detection: anything that happened since the last idle wait. Starts
  // set, so the first poll of a run never waits.
  std::atomic<bool> activity{true};
  // The main line sleeps in IdleWait: only then does a wake-up need the
  // futex (a system call saved on every interrupt of a busy line).
  std::atomic<bool> idleSleeping{false};
  // The word the idle wait sleeps on: WakeIdle moves it on and wakes the
  // sleeper (a futex call is safe from anywhere, a signal's thread too).
  std::atomic<std::uint32_t> idleWord{0};
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                std::atomic<std::uint32_t>::is_always_lock_free);
  std::function<void()> showBeforeIdle;
  int machineFd;  // KickMachineThread signals it
  // Handlers on threads other than the machine thread: whether one runs
  // now, and how many have been entered. Only the CPU lock's holder writes
  // them, so an entry and a return are plain stores (the main line takes an
  // interrupt for every byte it sends); a device's pump that waits for the
  // end of one asks the lock's holder for a wake-up as it lets go.
  std::atomic<bool> handlerElsewhere{false};
  std::atomic<std::uint64_t> entriesElsewhere{0};

  // Owns the devices; taken only to add one or to copy the list, never
  // while a device is called.
  std::mutex devicesMutex;
  std::vector<std::unique_ptr<PumpedDevice>> devices;
  std::atomic<std::size_t> deviceCount{0};
  // The machine thread's (or Step()'s) copy of the list, and the main
  // line's for OnIdle: devices are never removed while the machine runs.
  std::vector<PumpedDevice*> pumpList;
  std::vector<PumpedDevice*> idleList;
  std::vector<pollfd> pollFds;

  std::thread thread;
  std::atomic<bool> stopping{false};

  std::function<void()> answerHook;
  std::atomic<bool> answerHooked{false};
  bool answering = false;  // main line only

  Impl(Machine& machine, MachineConfig c)
      : self(machine),
        config(std::move(c)),
        serial(nextSerial.fetch_add(1)),
        video(config.rows),
        keyboard(machine),
        pic(cpu, [this] { OnInterruptRequest(); }),
        machineFd(OpenEventFd(config.threaded)) {
    pic.Attach(bus);
    cpu.SetVector(kIrq9Vector, BiosIrq9Redirect);
    bus.Register(cgaStatus::Port, cgaStatus::Port, &cgaStatus);
    hostTimer = !config.clock && (config.threaded || config.hostSteadyClock);
    if (hostTimer) {
      bootSteadyMicros = HostSteady();
      std::int64_t wall = config.hostWallClock ? config.hostWallClock() : HostMicrosSinceMidnight();
      bootWallMicros = std::clamp<std::int64_t>(wall, 0, kMicrosPerDay - 1);
    }
  }

  std::int64_t HostSteady() const {
    if (config.hostSteadyClock) return config.hostSteadyClock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - steadyEpoch)
        .count();
  }

  // Microseconds on the timer since the midnight before power-on. It only
  // ever grows, whatever the host's wall clock does, so the tick count goes
  // back only at its own midnight and a difference of two stamps that comes
  // out negative is always a midnight passed.
  std::int64_t TimerMicros() const {
    const std::int64_t elapsed = HostSteady() - bootSteadyMicros;
    return bootWallMicros + std::max<std::int64_t>(elapsed, 0);
  }

  std::int64_t Midnights() const {
    if (config.clock) return 0;
    return hostTimer ? TimerMicros() / kMicrosPerDay : fakeMidnights.load();
  }

  ~Impl() {
    if (machineFd >= 0) close(machineFd);
  }

  bool UsesFakeClock() const { return !config.clock && !config.threaded; }

  std::int64_t Micros() const {
    if (config.clock) return config.clock();
    if (hostTimer) return TimerMicros() % kMicrosPerDay;
    return fakeMicros.load();
  }

  // A request may have become deliverable. The thread that holds the CPU
  // lock takes it when it lets go (a guard's end, or the dispatch loop
  // after a handler), and the machine thread's own loop dispatches after
  // every pump; anyone else needs the machine thread woken.
  void OnInterruptRequest() {
    if (!cpu.InterruptsEnabled()) return;
    if (machineThreadOf == &self) return;
    self.KickMachineThread();
  }

  // The INTA cycle and the handler, on the thread that holds the CPU lock.
  // False when the request went away before it was acknowledged.
  bool DeliverOne() {
    const std::optional<std::uint8_t> vector = pic.Acknowledge();
    if (!vector) return false;
    if (const InterruptHandler handler = cpu.Vector(*vector)) {
      if (machineThreadOf == &self) {
        handler();
      } else {
        RunHandlerElsewhere(handler);
      }
    } else {
      pic.EndOfInterrupt(*vector);  // the BIOS's catch-all handler
    }
    return true;
  }

  // A handler on the main line (or a manual machine's caller).
  void RunHandlerElsewhere(InterruptHandler handler) {
    entriesElsewhere.store(entriesElsewhere.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    handlerElsewhere.store(true, std::memory_order_release);
    handler();
    handlerElsewhere.store(false, std::memory_order_release);
  }

  void NoteDelivered() {
    self.NoteActivity();
    // The main line taking its own interrupt is not asleep.
    if (machineThreadOf == &self) self.WakeIdle();
  }

  // Delivers pending interrupts, each under the CPU lock, so a handler runs
  // with interrupts disabled from entry to return. Nothing is delivered
  // while the calling thread itself has interrupts disabled. Step() waits
  // for a thread that holds the lock; the machine thread leaves the request
  // to it instead, since it takes the request as it lets go (see
  // EnableInterrupts), and says so by returning true.
  bool DispatchPending(int limit, bool waitForLock) {
    bool delivered = false;
    bool leftToHolder = false;
    for (int i = 0; i < limit && pic.HasDeliverable(); ++i) {
      if (waitForLock) {
        if (!cpu.DisableInterrupts()) break;
      } else if (!cpu.TryDisableInterrupts()) {
        leftToHolder = true;
        break;
      }
      delivered = DeliverOne() || delivered;
      if (cpu.EnableInterrupts()) self.KickMachineThread();
    }
    if (delivered) NoteDelivered();
    return leftToHolder;
  }

  // The device list as it stands, copied under the mutex so that no device
  // is called with it held.
  void Snapshot(std::vector<PumpedDevice*>& list) {
    if (list.size() == deviceCount.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(devicesMutex);
    list.clear();
    for (auto& device : devices) list.push_back(device.get());
  }

  void PumpDevices() {
    Snapshot(pumpList);
    for (PumpedDevice* device : pumpList) device->Pump();
  }

  // The machine thread's wait: until a kick, a device's descriptor, or the
  // earliest device deadline; not at all while a request waits that no one
  // else will take.
  void WaitForWork(bool leftToHolder) {
    std::vector<pollfd>& fds = pollFds;
    fds.clear();
    fds.push_back(pollfd{machineFd, POLLIN, 0});
    std::int64_t timeoutMicros = -1;
    Snapshot(pumpList);
    for (PumpedDevice* device : pumpList) {
      device->AddPollFds(fds);
      const std::int64_t next = device->NextPumpIn().count();
      if (next >= 0 && (timeoutMicros < 0 || next < timeoutMicros)) timeoutMicros = next;
    }
    if (pic.HasDeliverable() && !leftToHolder) timeoutMicros = 0;
    const timespec timeout = ToTimespec(std::max<std::int64_t>(timeoutMicros, 0));
    const int ready = ppoll(fds.data(), fds.size(), timeoutMicros < 0 ? nullptr : &timeout, nullptr);
    if (ready < 0 && errno != EINTR) {
      std::perror("machine thread: ppoll");
      std::abort();
    }
    DrainEventFd(machineFd);
  }

  void Run() {
    machineThreadOf = &self;
    while (!stopping.load()) {
      DispatchPending(kDispatchesPerStep, false);
      PumpDevices();
      const bool leftToHolder = DispatchPending(kDispatchesPerStep, false);
      if (stopping.load()) break;
      WaitForWork(leftToHolder);
    }
  }
};

Machine::Machine(MachineConfig config)
    : impl_(std::make_unique<Impl>(*this, std::move(config))), activity_(&impl_->activity), bus_(&impl_->bus), cpu_(&impl_->cpu) {
  Machine* none = nullptr;
  current_.compare_exchange_strong(none, this);
}

Machine::~Machine() {
  Stop();
  // Devices go first, while the bus and the controllers they may still
  // touch on their way out are there.
  {
    std::lock_guard<std::mutex> lock(impl_->devicesMutex);
    impl_->pumpList.clear();
    impl_->idleList.clear();
    impl_->devices.clear();
    impl_->deviceCount.store(0);
  }
  impl_.reset();
  Machine* self = this;
  current_.compare_exchange_strong(self, nullptr);
}

void NoMachineInstalled() {
  std::fputs("platform: no machine is installed\n", stderr);
  std::abort();
}

const MachineConfig& Machine::Config() const { return impl_->config; }

void Machine::Start() {
  if (!impl_->config.threaded || impl_->thread.joinable()) return;
  impl_->stopping.store(false);
  impl_->thread = std::thread([this] { impl_->Run(); });
}

void Machine::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stopping.store(true);
  KickMachineThread();
  // From the machine thread itself (a handler) the loop ends when it returns.
  if (impl_->thread.get_id() == std::this_thread::get_id()) return;
  // The machine thread may be waiting for a device lock this one keeps.
  DeviceLock::LetGoOfKept();
  impl_->thread.join();
}

void Machine::Step() {
  if (impl_->config.threaded) return;  // the machine thread does this
  impl_->PumpDevices();
  impl_->DispatchPending(kDispatchesPerStep, true);
}

void Machine::SetFakeTime(std::int64_t microsSinceMidnight) { impl_->fakeMicros.store(microsSinceMidnight); }

void Machine::AdvanceTicks(std::uint32_t ticks) {
  const std::uint32_t from = TickCount();
  const std::uint64_t target = (static_cast<std::uint64_t>(from) + ticks) % kTicksPerDay;
  const std::int64_t before = impl_->fakeMicros.load();
  impl_->fakeMicros.store(MicrosOfTick(static_cast<std::uint32_t>(target)));
  std::int64_t moved = MicrosOfTick(static_cast<std::uint32_t>(target)) - before;
  if (moved < 0) moved += kMicrosPerDay;
  if (target < from) impl_->fakeMidnights.fetch_add(1);
  impl_->fakeSteadyMicros.fetch_add(moved);
}

void Machine::AdvanceMicros(std::int64_t micros) {
  if (micros <= 0) return;
  const std::int64_t total = impl_->fakeMicros.load() + micros;
  impl_->fakeMicros.store(total % kMicrosPerDay);
  impl_->fakeMidnights.fetch_add(total / kMicrosPerDay);
  impl_->fakeSteadyMicros.fetch_add(micros);
}

bool Machine::MidnightPassed() { return impl_->Midnights() > impl_->midnightsCleared.load(); }

void Machine::ClearMidnight() { impl_->midnightsCleared.store(impl_->Midnights()); }

std::uint32_t Machine::TickCount() { return TicksFromMicros(impl_->Micros()); }

std::int64_t Machine::SteadyMicros() const {
  if (!impl_->config.threaded && !impl_->config.hostSteadyClock) return impl_->fakeSteadyMicros.load();
  return impl_->HostSteady();
}

TextVideoRam& Machine::Video() { return impl_->video; }
KeyboardBuffer& Machine::Keyboard() { return impl_->keyboard; }
IoBus& Machine::Io() { return impl_->bus; }

Pic8259Pair& Machine::Pic() { return impl_->pic; }

std::uint8_t Machine::VideoMode() const { return impl_->config.videoMode; }

std::uint64_t Machine::Serial() const { return impl_->serial; }

void Machine::AddDevice(std::unique_ptr<PumpedDevice> device) {
  if (!device) return;
  {
    std::lock_guard<std::mutex> lock(impl_->devicesMutex);
    impl_->devices.push_back(std::move(device));
    impl_->deviceCount.store(impl_->devices.size(), std::memory_order_release);
  }
  KickMachineThread();
}

void Machine::EnableInterrupts() {
  Impl& m = *impl_;
  if (m.cpu.InterruptsEnabled()) return;  // this thread holds no lock to let go
  // A request that became deliverable inside the guard is taken with the
  // lock the guard already holds: STI takes it before the next instruction,
  // so nothing of the main line comes between.
  bool delivered = false;
  int budget = kDispatchesPerStep;
  for (;;) {
    for (; budget > 0 && m.pic.HasDeliverable(); --budget) delivered = m.DeliverOne() || delivered;
    if (m.cpu.EnableInterrupts()) KickMachineThread();
    // One raised by another thread while this one held the lock was left
    // to this thread; once the lock has a new holder, to that one.
    if (!m.pic.HasDeliverable()) break;
    if (budget == 0) {
      // A handler that keeps re-raising its line: the machine thread takes
      // the rest, and the main line goes on.
      KickMachineThread();
      break;
    }
    if (!m.cpu.TryDisableInterrupts()) break;
  }
  if (delivered) m.NoteDelivered();
  TakeDueAnswer();
}

bool Machine::HandlerRunningElsewhere() {
  Impl& m = *impl_;
  if (!m.handlerElsewhere.load(std::memory_order_acquire)) return false;
  // Seen entered, so the lock was taken for it before; free now, it was let
  // go since, and the handler has returned.
  return m.cpu.AskKickOnRelease();
}

void Machine::SetAnswerHook(std::function<void()> hook) {
  impl_->answerHook = std::move(hook);
  impl_->answerHooked.store(impl_->answerHook != nullptr);
}

void Machine::NoteDtrRaised() {
  if (impl_->answerHooked.load()) answerDue_.store(true);
}

void Machine::RunDueAnswer() {
  Impl& m = *impl_;
  // A handler's raise (on either thread) waits for the main line's next
  // port write or guard end; so does one inside a guard.
  if (machineThreadOf == this || !m.cpu.InterruptsEnabled() || m.answering) return;
  if (!answerDue_.exchange(false)) return;
  m.answering = true;
  m.answerHook();
  m.answering = false;
}

std::uint64_t Machine::HandlerEntriesElsewhere() const {
  return impl_->entriesElsewhere.load(std::memory_order_acquire);
}

void Machine::KickMachineThread() {
  if (impl_->config.threaded) SignalEventFd(impl_->machineFd);
}

void Machine::WakeIdle() {
  // Store, then load, both sequentially consistent, against the idle wait's
  // store of idleSleeping and load of activity: one of the two sides sees
  // the other, so a wake-up is never lost.
  impl_->activity.store(true);
  if (impl_->config.threaded && impl_->idleSleeping.load()) {
    impl_->idleWord.fetch_add(1);
    FutexWake(impl_->idleWord);
  }
}

void Machine::ShowBeforeIdle(std::function<void()> show) { impl_->showBeforeIdle = std::move(show); }

void Machine::IdleWait() { IdleWait(TickCount() + 1); }

void Machine::IdleWait(std::uint32_t untilTick) {
  Impl& m = *impl_;
  const bool wasActive = m.activity.exchange(false);
  if (!m.config.threaded) {
    // No time passes in manual mode unless the test asks for it: the devices
    // get their turn, and the clock moves on only if configured to.
    Step();
    if (!wasActive && m.config.idleAdvancesClock && m.UsesFakeClock()) AdvanceTicks(TicksAhead(TickCount(), untilTick));
    return;
  }
  // A redraw after a wake by the clock alone is shown here, by the main
  // line, rather than by waking the terminal's thread for it.
  if (m.video.ReleaseChangeNotice()) {
    if (m.showBeforeIdle) m.showBeforeIdle();
    m.video.RequestFrame();
  }
  if (wasActive) return;
  m.Snapshot(m.idleList);
  for (PumpedDevice* device : m.idleList) device->OnIdle();
  // The program waits: what it wrote is complete, and the sysop should see
  // it now rather than at the terminal's next frame. A screen the terminal
  // has read since it last changed needs nothing (a prompt woken by the
  // clock whose bar stayed as it was).
  if (m.showBeforeIdle && m.video.ChangedSinceArmed()) m.showBeforeIdle();
  m.video.RequestFrame();
  // Whatever wakes the wait may need a device this thread keeps (a halt
  // with interrupts disabled).
  DeviceLock::LetGoOfKept();
  // A wake-up from here on moves the word on from `seen`, so the wait
  // below does not sleep past it; one that came between the exchange above
  // and this store left `activity` set instead.
  const std::uint32_t seen = m.idleWord.load();
  m.idleSleeping.store(true);
  if (m.activity.load()) {
    m.idleSleeping.store(false);
    return;
  }
  // Until the tick waited for begins: by then the tick count has moved on,
  // and whatever the loop watches the time for can see it. In the last
  // ticks of the day, which the count stretches to midnight, the wait may
  // end a little early; the loop then simply waits again.
  const std::int64_t now = m.Micros();
  const std::uint32_t nowTick = TicksFromMicros(now);
  const std::uint32_t ahead = TicksAhead(nowTick, untilTick);
  std::int64_t wait = MicrosOfTick(nowTick + ahead) - now;
  if (wait <= 0 || wait > kMicrosPerTick * ahead) wait = kMicrosPerTick;
  // No descriptor is needed: the sysop's keys come through the terminal's
  // thread and a caller's bytes through the line's, and both wake the word.
  const timespec timeout = ToTimespec(wait);
  const int error = FutexWait(m.idleWord, seen, timeout) == 0 ? 0 : errno;
  m.idleSleeping.store(false);
  // EAGAIN: woken before it slept; EINTR: a signal.
  if (error != 0 && error != ETIMEDOUT && error != EAGAIN && error != EINTR) {
    errno = error;
    std::perror("idle wait: futex");
    std::abort();
  }
  // Woken by the clock alone: what the program does now is its own
  // supervision (a bar's clock), which it shows itself at its next wait.
  if (error == ETIMEDOUT && !m.activity.load()) m.video.HoldChangeNotice();
}
