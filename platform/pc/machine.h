#pragma once
// The emulated PC. It owns every device and, in a real run, runs their
// asynchronous side on one machine thread. Tests build it in manual mode: no
// thread, a fake clock, a scripted keyboard and Step() to pump the devices.
//
// The system's code never sees this class: it reaches the devices through
// the platform face (platform/*.h), which routes to Machine::Current().
//
// This is the contract the host side (platform/host) and the tests rely on;
// the devices behind it live in files of their own in this directory.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

enum class VideoAdapter : std::uint8_t { Vga, EgaColour, EgaMono, Mcga, Cga, Mda };

struct MachineConfig {
  bool threaded = false;          // false: manual mode for tests
  VideoAdapter adapter = VideoAdapter::Vga;
  std::uint8_t videoMode = 3;     // 3 colour text, 7 monochrome text
  std::uint8_t rows = 25;         // 25, 43 or 50
  bool ps2 = false;               // ROM model byte and INT 15h C0h answer as a PS/2
  // Manual mode with the fake clock: an idle wait moves the clock on to the
  // next tick, as the wait would last in a real run, so a door loop waiting
  // for a time limit ends without the test driving the clock.
  bool idleAdvancesClock = false;
  // Microseconds since local midnight, read as the tick count's source.
  // Empty: the timer below. Manual mode without a clock uses the machine's
  // fake clock (SetFakeTime/AdvanceTicks).
  std::function<std::int64_t()> clock;
  // The host's clocks the timer is wired to: the local time of day in
  // microseconds since midnight, read once at power-on, and a monotonic
  // count of microseconds that the tick count follows from then on, as the
  // PC's timer chip counts on whatever the wall clock does. Empty: the
  // host's own (local time, steady_clock). A manual machine uses them only
  // when a test gives them.
  std::function<std::int64_t()> hostWallClock;
  std::function<std::int64_t()> hostSteadyClock;
};

// The devices' sense of elapsed time (character times, time-outs): a
// monotonic count of microseconds that no change of the wall clock moves.

class TextVideoRam;    // text video memory, cursor, bell (text_video_ram.h)
class KeyboardBuffer;  // BIOS keyboard buffer (keyboard_buffer.h)
class IoBus;           // I/O port decoding (io_bus.h)
class Pic8259Pair;     // the two interrupt controllers (pic8259.h)
class CpuState;        // interrupt flag and vector table (cpu_state.h)
class PumpedDevice;    // a device with an asynchronous side (pumped_device.h)

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the platform face talks to; the constructor installs itself
  // when none is installed, the destructor uninstalls it. Inline: every
  // port access and guard asks.
  static Machine* Current() { return current_.load(); }

  const MachineConfig& Config() const;

  // Threaded mode: start/stop the machine thread (Stop joins it).
  void Start();
  void Stop();

  // Manual mode: pump the devices and deliver pending interrupts once (at
  // most a few hundred, so a handler that re-raises its line cannot hang a
  // test). Nothing is delivered while the caller has interrupts disabled.
  // Does nothing in threaded mode, where the machine thread does this.
  void Step();

  // Fake clock (manual mode without a clock function). AdvanceTicks moves
  // the count on by exactly `ticks`, wrapping at midnight, and leaves the
  // clock at the start of that tick.
  void SetFakeTime(std::int64_t microsSinceMidnight);
  void AdvanceTicks(std::uint32_t ticks);  // one tick = 1/18.2065 s
  // Moves both fake clocks on: the time of day (wrapping at midnight) and
  // the devices' monotonic time.
  void AdvanceMicros(std::int64_t micros);

  std::uint32_t TickCount();  // ticks since midnight from the clock

  // The BIOS's midnight flag at 0040:0070: set when the tick count wraps,
  // cleared by a write of 0 (as DOS does when it takes the date on).
  bool MidnightPassed();
  void ClearMidnight();

  // Monotonic microseconds for the devices: the host's steady clock in a
  // threaded machine, a fake one in manual mode that only AdvanceTicks and
  // AdvanceMicros move (SetFakeTime does not).
  std::int64_t SteadyMicros() const;

  TextVideoRam& Video();
  KeyboardBuffer& Keyboard();
  IoBus& Io();
  Pic8259Pair& Pic();
  // Inline: every guard asks.
  CpuState& Cpu() { return *cpu_; }

  // The BIOS video mode (3 or 7): it picks the text segment and what the
  // BIOS reports.
  std::uint8_t VideoMode() const;

  // Distinguishes this machine from every other one built in the process
  // (addresses are reused; this is not), so the face can tell a new machine.
  std::uint64_t Serial() const;

  // Takes ownership of a device; a pumped device is pumped by the machine
  // thread (or Step()) from then on. Port ranges and IRQ lines are the
  // device's own business (Io().Register, Pic().ClaimLine or SetLine).
  void AddDevice(std::unique_ptr<PumpedDevice> device);

  // Wakes the machine thread to dispatch interrupts and pump the devices at
  // once (a device's deadline moved). Never blocks; safe under any lock.
  void KickMachineThread();

  // For a device's pump: whether an interrupt handler is running on
  // another thread now (the main line takes its interrupts itself). When
  // one is, the machine thread is woken as the CPU lock is let go after it
  // returns, so a device that waits for that may leave its descriptors out
  // of the machine thread's wait.
  bool HandlerRunningElsewhere();
  // Handlers entered on threads other than the machine thread so far: a
  // change tells a device that a new entry has begun.
  std::uint64_t HandlerEntriesElsewhere() const;

  // The end of the outermost InterruptGuard (popf): the CPU lock goes, and
  // a request that became deliverable meanwhile is taken on this thread
  // before returning, as STI takes a pending interrupt at once.
  void EnableInterrupts();

  // Activity seen by the idle detection of the key-pressed test: output,
  // port I/O, an interrupt or a key. Devices call it; the host side calls
  // it when it feeds input. Inline: the main line notes activity on every
  // store to video memory and every port access.
  void NoteActivity() {
    // Load first: a plain store would bounce the cache line between
    // threads.
    if (!activity_->load(std::memory_order_relaxed)) activity_->store(true, std::memory_order_relaxed);
  }
  // The bus for a port access of the program, noted as activity.
  IoBus& IoForProgram() {
    NoteActivity();
    return *bus_;
  }
  // Wakes an idle wait at once (a key arrived, an IRQ was raised, a signal);
  // counts as activity. Costs a system call only while the main line sleeps.
  void WakeIdle();
  // The sysop's side of the idle wait: `show` is called on the main line
  // each time the wait is about to sleep with the video memory changed
  // since its reader last armed the change notice, before the frame
  // request, to show what the program left on the screen; it must not
  // block for long. The sysop's keys need nothing here: the terminal's own
  // thread reads them, and pushing one wakes the wait. Empty: none. Main
  // line only.
  void ShowBeforeIdle(std::function<void()> show);
  // A line answers its call when the program first raises DTR on its UART,
  // as a modem does. The answer may wait minutes for a caller, so it never
  // runs inside the UART's register write (its lock held, maybe inside a
  // guard): the UART notes the edge (NoteDtrRaised: any thread, any lock,
  // never blocks) and the main line runs `hook` where it holds no lock, at
  // the end of the outermost guard or after its port write (TakeDueAnswer).
  // Set on the main line before the machine starts; without one, DTR
  // answers nothing (manual machines, tests).
  void SetAnswerHook(std::function<void()> hook);
  void NoteDtrRaised();
  void TakeDueAnswer() {
    if (answerDue_.load(std::memory_order_relaxed)) RunDueAnswer();
  }

  // The key-pressed test's idle wait: returns at once when there was
  // activity since the last call, else sleeps until WakeIdle or the next
  // tick (at most one tick). Before it sleeps the devices hear OnIdle.
  // Manual mode never blocks: it runs Step() and, with idleAdvancesClock,
  // moves the fake clock to the next tick instead.
  void IdleWait();
  // The same wait for a program that watches the tick count for nothing
  // before it reads `untilTick`: the sleep lasts until that tick begins
  // (the next one when it has begun already), unless woken sooner. The
  // tick count stays the host clock's all the while; only the wait is
  // longer. Manual mode with idleAdvancesClock moves the clock to it.
  void IdleWait(std::uint32_t untilTick);

 private:
  static std::atomic<Machine*> current_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // Parts of impl_ the inline calls above reach.
  std::atomic<bool>* activity_ = nullptr;
  IoBus* bus_ = nullptr;
  CpuState* cpu_ = nullptr;
  std::atomic<bool> answerDue_{false};
  void RunDueAnswer();
};

// Ends the program with a message: the face was used with no machine.
[[noreturn]] void NoMachineInstalled();

// The current machine for the face; a use with none installed is a fault of
// the program and ends it with a message.
inline Machine& CurrentMachine() {
  Machine* machine = Machine::Current();
  if (machine == nullptr) NoMachineInstalled();
  return *machine;
}
