// The UART's line side: received bytes held until the chip has room,
// transmitted bytes gathered into large writes, the modem lines, and the
// frame and break handed to the host line. Runs in Pump on the machine
// thread; the line is never called with the lock held.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <poll.h>

#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

using namespace ns16550;

void Uart16550::TakeStaged() {
  if (Loopback()) return;
  const bool wasFull = staging_.Room() == 0;
  bool took = false;
  for (; staging_.Size() > heldBack_ && !rx_.Full(); took = true) Receive(staging_.Pop(), 0);
  // A full staging area leaves the line out of the machine thread's poll;
  // room made by a read on the main line must bring it back, or the
  // caller's later bytes and its hang-up would wait for another cause.
  if (wasFull && took) kickWanted_ = true;
}

// The register side is taken twice in a pump that has only gathered bytes
// to hand on: once before the line is called and once after it took them.
// The program keeps the lock while interrupts are disabled, and every other
// taking costs it a hand-over.
void Uart16550::Pump() {
  const PumpStart start = StartPump();
  const ModemInputs read = PumpReceive(start);
  if (start.settingsWaiting) {
    PumpSettings();
  } else if (start.flush > 0) {
    WriteTaken(start.flush);
  } else {
    return;
  }
  // A write can find the caller gone (a reset) where no read did. A hung-up
  // line has nothing left to wake a later pump: the drop is taken now.
  const ModemInputs inputs = line_->Inputs();
  if (inputs == read) return;
  bool modemChanged = false;
  {
    Access access(*this, true);
    modemChanged = TakeLineInputs(inputs);
  }
  if (modemChanged) machine_.WakeIdle();
}

bool Uart16550::TakeLineInputs(const ModemInputs& inputs) {
  lineInputs_ = inputs;
  const std::uint8_t before = regs_.msr;
  if (!Loopback()) SetModemInputs(inputs);
  return regs_.msr != before;
}

Uart16550::PumpStart Uart16550::StartPump() {
  PumpStart start;
  // A handler on another thread keeps what it had when it began; what
  // arrives while it runs waits for the next entry, or for the pump after
  // it returns (the machine thread is woken then).
  start.handlerElsewhere = machine_.HandlerRunningElsewhere();
  start.entry = machine_.HandlerEntriesElsewhere();
  Access access(*this, true);
  // Held back from an entry that has ended, or one before this one.
  if (!start.handlerElsewhere || heldBackEntry_ != start.entry) heldBack_ = 0;
  TakeStaged();
  CheckTimeout();
  // In loopback the receiver is cut off from the line: what the caller
  // sends waits in the host.
  if (!Loopback()) start.room = staging_.Room();
  start.inputs = lineInputs_;
  RunTransmitter();
  start.settingsWaiting = changeCount_ > 0 || breakHolding_;
  if (!start.settingsWaiting && FlushDue()) {
    start.flush = gatherCount_;
    flushRequested_ = false;
  }
  return start;
}

ModemInputs Uart16550::PumpReceive(const PumpStart& start) {
  const std::size_t room = start.room;
  const std::size_t got = room > 0 ? std::min(line_->Read(readScratch_.data(), room), room) : 0;
  // Asked after the read: a socket or a pty tells of a hang-up only when it
  // is read, and once hung up it has nothing left to wake a later pump.
  const ModemInputs inputs = line_->Inputs();
  if (got == 0 && inputs == start.inputs) return inputs;
  bool modemChanged = false;
  {
    Access access(*this, true);
    modemChanged = TakeLineInputs(inputs);
    if (got > 0) {
      staging_.Append(readScratch_.data(), got);
      // StartPump cleared what another entry held back, and nothing since
      // holds back more: what is held now is this entry's.
      if (start.handlerElsewhere) {
        heldBackEntry_ = start.entry;
        heldBack_ += got;
      }
      TakeStaged();
    }
  }
  // A program polling the UART with its interrupt off sleeps in the idle
  // wait; this is what it waits for.
  if (modemChanged || got > 0) machine_.WakeIdle();
  return inputs;
}

// Lock held.
bool Uart16550::FlushDue() const {
  return gatherCount_ > 0 && (lineFull_ || flushRequested_ || gatherCount_ >= kFlushAtBytes ||
                              ClockNow() - firstUnflushedAt_ >= kFlushAfterNanos);
}

// A change of the frame, DTR/RTS or break waits, or a break holds the line.
void Uart16550::PumpSettings() {
  if (breakHolding_) {
    if (ClockNow() < breakHoldUntil_) return;  // nothing reaches the line while it is at break
    breakHolding_ = false;
  }
  for (;;) {
    std::size_t beforeChange = 0;
    {
      std::lock_guard<DeviceLock> lock(lock_);
      if (changeCount_ == 0) break;
      const std::uint64_t mark = changes_[0].mark;
      beforeChange = static_cast<std::size_t>(mark - std::min(mark, txSent_));
    }
    // The bytes the program sent before a change go first, in the frame
    // they were sent in.
    if (beforeChange > 0 && WriteGathered(beforeChange) < beforeChange) return;
    LineSettings settings;
    {
      std::lock_guard<DeviceLock> lock(lock_);
      settings = changes_[0].settings;  // as it stands now, merges included
      std::move(changes_.begin() + 1, changes_.begin() + static_cast<std::ptrdiff_t>(changeCount_), changes_.begin());
      --changeCount_;
    }
    ApplySettings(settings);
    if (breakHolding_) return;
  }
  bool flushDue = false;
  {
    std::lock_guard<DeviceLock> lock(lock_);
    flushDue = FlushDue();
  }
  if (flushDue) WriteGathered(kGatherSize);
}

std::size_t Uart16550::WriteGathered(std::size_t limit) {
  std::size_t size = 0;
  {
    std::lock_guard<DeviceLock> lock(lock_);
    size = std::min(limit, gatherCount_);
    if (size == gatherCount_) flushRequested_ = false;
  }
  return WriteTaken(size);
}

// Hands the line the first `size` gathered bytes.
std::size_t Uart16550::WriteTaken(std::size_t size) {
  if (size == 0) return 0;
  // gather_[0, size) stays put meanwhile: the main line only appends
  // after gatherCount_, and only Pump moves bytes to the front.
  const std::size_t taken = std::min(line_->Write(gather_.data(), size), size);
  Access access(*this, true);
  std::memmove(gather_.data(), gather_.data() + taken, gatherCount_ - taken);
  gatherCount_ -= taken;
  txSent_ += taken;
  lineFull_ = taken < size;
  // What came in during the write waits at most the usual time from now.
  if (gatherCount_ > 0 && !lineFull_) firstUnflushedAt_ = Now();
  RunTransmitter();  // room for what THR or the shift register holds
  return taken;
}

void Uart16550::ApplySettings(const LineSettings& settings) {
  if (settings.dtr != lineSettings_.dtr || settings.rts != lineSettings_.rts) {
    line_->SetOutputs(settings.dtr, settings.rts);
  }
  if (settings.format != lineSettings_.format) {
    line_->SetFormat(settings.format);
    // However briefly the program held it, the line holds a break for a
    // frame before anything else reaches it.
    if (settings.format.breakOn && !lineSettings_.format.breakOn) {
      breakHolding_ = true;
      breakHoldUntil_ = ClockNow() + FrameNanos(settings.format);
    }
  }
  lineSettings_ = settings;
}

// The machine thread asks for its wait with AddPollFds and then NextPumpIn:
// one section works out both. A change the program makes in between that
// moves the wait wakes the machine thread, as one after it does.
void Uart16550::AddPollFds(std::vector<pollfd>& fds) {
  bool wantRead = false;
  bool wantWrite = false;
  {
    std::lock_guard<DeviceLock> lock(lock_);
    wantRead = !Loopback() && staging_.Room() > 0;
    wantWrite = lineFull_ && gatherCount_ > 0;
    waitAsked_ = true;
    waitAt_ = NextDeadline();
  }
  line_->AddPollFds(fds, wantRead, wantWrite);
}

// Lock held: the earliest moment the register side needs a pump, or -1.
Uart16550::Nanos Uart16550::NextDeadline() const {
  Nanos at = -1;
  auto consider = [&](Nanos when) {
    if (at < 0 || when < at) at = when;
  };
  // Due now; the caller's clock reading stands for it.
  constexpr Nanos kNow = 0;
  // A full line wakes the machine thread through its descriptor instead.
  if (breakHolding_) {
    consider(breakHoldUntil_);
  } else {
    if (changeCount_ > 0 && (!lineFull_ || changes_[0].mark <= txSent_)) consider(kNow);
    if (gatherCount_ > 0 && !lineFull_) {
      const bool dueNow = flushRequested_ || gatherCount_ >= kFlushAtBytes;
      consider(dueNow ? kNow : firstUnflushedAt_ + kFlushAfterNanos);
    }
  }
  if (config_.paced && tsrFull_ && ShiftOutHasRoom()) consider(tsrDoneAt_);
  if (FifoMode() && !rx_.Empty() && !timeoutPending_) consider(timeoutAt_);
  if (!Loopback() && staging_.Size() > heldBack_ && !rx_.Full()) consider(kNow);
  return at;
}

std::chrono::microseconds Uart16550::NextPumpIn() {
  Nanos at = -1;
  if (waitAsked_) {
    waitAsked_ = false;
    at = waitAt_;
  } else {
    std::lock_guard<DeviceLock> lock(lock_);
    at = NextDeadline();
  }
  const Nanos now = ClockNow();
  Nanos wait = at < 0 ? -1 : std::max<Nanos>(at - now, 0);
  const std::chrono::microseconds lineCheck = line_->NextCheckIn();
  if (lineCheck.count() >= 0 && (wait < 0 || lineCheck.count() * 1000 < wait)) wait = lineCheck.count() * 1000;
  if (wait < 0) return std::chrono::microseconds(-1);
  return std::chrono::microseconds((wait + 999) / 1000);
}

void Uart16550::OnIdle() {
  bool kick = false;
  {
    std::lock_guard<DeviceLock> lock(lock_);
    if (gatherCount_ > 0 && !flushRequested_) {
      flushRequested_ = true;
      kick = true;
    }
  }
  if (kick) machine_.KickMachineThread();
}

void Uart16550::DrainToLine() {
  std::vector<std::uint8_t> rest;
  {
    std::lock_guard<DeviceLock> lock(lock_);
    rest.assign(gather_.begin(), gather_.begin() + static_cast<std::ptrdiff_t>(gatherCount_));
    gatherCount_ = 0;
    // What the chip still holds would have left at line speed.
    if (!Loopback() && !(regs_.lcr & lcr::Break)) {
      if (tsrFull_) rest.push_back(tsr_);
      while (!tx_.Empty()) rest.push_back(tx_.Pop());
    }
    tsrFull_ = false;
    // LSR shows the transmitter empty; no cause of an interrupt changed, so
    // the IRQ line stays as it is.
    Update();
  }
  // A TCP socket with much queued takes bytes again as soon as the caller
  // has read some, but shows itself writable only once half its queue has
  // gone, which a slow caller may take many seconds for: the line is asked
  // again every kCloseRetryMillis too. The wait ends once it has taken
  // nothing for kCloseDrainMillis, or after kCloseDrainMostMillis in all.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto lastTaken = start;
  std::size_t done = 0;
  std::vector<pollfd> fds;
  while (done < rest.size()) {
    const std::size_t took = std::min(line_->Write(rest.data() + done, rest.size() - done), rest.size() - done);
    done += took;
    if (done == rest.size()) break;
    const auto now = Clock::now();
    if (took > 0) lastTaken = now;
    fds.clear();
    line_->AddPollFds(fds, false, true);
    if (fds.empty()) break;  // nothing to wait on: the line will not take it
    const auto end = std::min(lastTaken + std::chrono::milliseconds(kCloseDrainMillis),
                              start + std::chrono::milliseconds(kCloseDrainMostMillis));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    if (left.count() <= 0) break;
    const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), kCloseRetryMillis));
    if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
  }
}
