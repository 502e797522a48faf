// The UART's registers, its FIFOs and transmitter, and the one function
// that works out what it signals (Update).

#include "platform/pc/uart16550.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/pc/cpu_state.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic8259.h"

using namespace ns16550;

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kDivisorClockHz = 115200;  // 1.8432 MHz crystal / 16
constexpr std::int64_t kTimeoutCharacters = 4;
// How late a paced transmitter may be seen and still keep its schedule.
constexpr std::int64_t kCatchUpNanos = 1'000'000;
constexpr std::array<std::uint8_t, 4> kTriggerLevels{1, 4, 8, 14};

std::uint8_t Bit(bool on, std::uint8_t bit) { return on ? bit : std::uint8_t{0}; }
}  // namespace

// Inline: the line rises and falls for every byte the program sends.
inline bool Uart16550::DriveIrq() {
  irqDriven_ = irqWanted_;
  return pic_.DriveLine(irqInput_, irqDriven_);
}

inline void Uart16550::SettleKept() {
  if (irqWanted_ != irqDriven_ || kickWanted_) [[unlikely]] SettleKeptChange();
}

void Uart16550::SettleKeptChange() {
  // Interrupts are disabled on this thread (it keeps the lock): the line's
  // rise is this thread's to take as it enables them.
  if (irqWanted_ != irqDriven_) {
    irqDriven_ = irqWanted_;
    pic_.DriveLineHeld(irqInput_, irqDriven_);
  }
  if (kickWanted_) {
    kickWanted_ = false;
    machine_.KickMachineThread();
  }
}

void Uart16550::FinishAccess(bool onMachineThread, bool kept) {
  if (touched_ == Touched::Anything) Update();
  touched_ = Touched::Anything;
  const bool notice = irqWanted_ != irqDriven_ && DriveIrq();
  // The machine thread recomputes its wait after every pump anyway.
  const bool kick = kickWanted_ && !onMachineThread;
  kickWanted_ = false;
  if (!kept) lock_.UnlockTaken();
  // A thread with interrupts disabled takes the request itself as it
  // enables them: no one else needs telling.
  if (notice && machine_.Cpu().InterruptsEnabled()) pic_.NoticeRequest();
  if (kick) machine_.KickMachineThread();
}

Uart16550::Uart16550(Machine& machine, const UartConfig& config, std::unique_ptr<HostLine> line)
    : machine_(machine),
      pic_(machine.Pic()),
      config_(config),
      line_(std::move(line)),
      irqInput_(pic_.ClaimLine(config_.irq, lock_)) {
  MakeHandlers(std::make_index_sequence<reg::kCount>());
  UpdateCharTime();
  // Nothing runs the line side yet, so the line can be asked here; the
  // inputs have settled by power-on, so no change bit is set.
  lineInputs_ = line_->Inputs();
  SetModemInputs(lineInputs_);
  regs_.msr &= static_cast<std::uint8_t>(~msr::Deltas);
  Update();
}

void Uart16550::LineAnswered(const ModemInputs& inputs) {
  Access access(*this);
  lineInputs_ = inputs;
  if (!Loopback()) SetModemInputs(inputs);
  // The line has descriptors to be polled now.
  kickWanted_ = true;
}

Uart16550::~Uart16550() {
  machine_.Io().Unregister(this);
  {
    std::lock_guard<DeviceLock> lock(lock_);
    irqWanted_ = false;
    if (irqDriven_) (void)DriveIrq();  // a fall: no one need hear of it
  }
  pic_.ReleaseLine(config_.irq, lock_);
  DrainToLine();
}

Uart16550::Nanos Uart16550::ClockNow() const { return machine_.SteadyMicros() * 1000; }

Uart16550::Nanos Uart16550::Now() {
  if (!haveNow_) {
    now_ = ClockNow();
    haveNow_ = true;
  }
  return now_;
}

// Inline into IoRead and IoWrite, their only callers.
inline std::uint8_t Uart16550::ReadRegister(std::uint8_t offset) {
  // A paced transmitter moves on with time, so a program polling LSR sees
  // THRE and TEMT come without the machine thread.
  if (config_.paced && (tsrFull_ || !tx_.Empty())) {
    RunTransmitter();
    Update();
  }
  const bool dlab = (regs_.lcr & lcr::Dlab) != 0;
  switch (offset) {
    case reg::Data:
      return dlab ? Unchanged(regs_.dll) : ReadRbr();
    case reg::IntEnable:
      return Unchanged(dlab ? regs_.dlm : regs_.ier);
    case reg::IntId:
      return ReadIir();
    case reg::LineControl:
      return Unchanged(regs_.lcr);
    case reg::ModemControl:
      return Unchanged(regs_.mcr);
    case reg::LineStatus:
      return ReadLsr();
    case reg::ModemStatus:
      return ReadMsr();
    default:
      // The 8250B has no scratch register: nothing drives the bus there.
      return Unchanged(config_.chip == UartChip::Ins8250B ? IoBus::kFloatingBus : regs_.scr);
  }
}

inline std::uint8_t Uart16550::Unchanged(std::uint8_t value) {
  touched_ = Touched::Nothing;
  return value;
}

inline std::size_t Uart16550::TriggerLevel() const {
  if (!FifoMode()) return 1;
  return kTriggerLevels[(regs_.fcr & fcr::TriggerMask) >> fcr::TriggerShift];
}

inline void Uart16550::ThrEmptyCauseChanged() {
  if (!onlyThrEmpty_) [[unlikely]] {
    UpdateCause();
    return;
  }
  const std::uint8_t cause = (regs_.ier & ier::ThrEmpty) && threPending_ ? iir::ThrEmpty : iir::NonePending;
  regs_.iir = cause | iirFifoBits_;
  irqWanted_ = cause != iir::NonePending && irqGate_;
}

inline void Uart16550::UpdateCause() {
  const std::uint8_t status = regs_.lsr;
  const std::uint8_t enabled = regs_.ier;
  std::uint8_t cause = iir::NonePending;
  onlyThrEmpty_ = !(status & lsr::Errors) && rx_.Empty() && !timeoutPending_ && !(regs_.msr & msr::Deltas);
  if (onlyThrEmpty_) [[likely]] {
    // A line sending and receiving nothing.
    if ((enabled & ier::ThrEmpty) && threPending_) cause = iir::ThrEmpty;
  } else if ((enabled & ier::LineStatus) && (status & lsr::Errors)) {
    cause = iir::LineStatus;
  } else if ((enabled & ier::RxData) && timeoutPending_) {
    cause = iir::Timeout;
  } else if ((enabled & ier::RxData) && !rx_.Empty() && rx_.Size() >= TriggerLevel()) {
    cause = iir::RxData;
  } else if ((enabled & ier::ThrEmpty) && threPending_) {
    cause = iir::ThrEmpty;
  } else if ((enabled & ier::ModemStatus) && (regs_.msr & msr::Deltas)) {
    cause = iir::ModemStatus;
  }
  regs_.iir = cause | iirFifoBits_;
  irqWanted_ = cause != iir::NonePending && irqGate_;
}

void Uart16550::ControlChanged() {
  iirFifoBits_ = 0;
  if (regs_.fcr & fcr::Enable) iirFifoBits_ = FifoMode() ? iir::FifoEnabled : iir::FifoBroken;
  // On a PC the chip's interrupt output reaches the bus through OUT2, and
  // loopback holds the OUT2 pin inactive.
  irqGate_ = (regs_.mcr & mcr::Out2) && !Loopback();
}

inline void Uart16550::CauseOnlyChanged() {
  ThrEmptyCauseChanged();
  touched_ = Touched::Nothing;
}

inline void Uart16550::WriteRegister(std::uint8_t offset, std::uint8_t value) {
  const bool dlab = (regs_.lcr & lcr::Dlab) != 0;
  switch (offset) {
    case reg::Data:
      if (dlab) {
        WriteDivisor(regs_.dll, value);
      } else {
        WriteThr(value);
      }
      break;
    case reg::IntEnable:
      if (dlab) {
        WriteDivisor(regs_.dlm, value);
      } else {
        WriteIer(value);
      }
      break;
    case reg::IntId:
      WriteFcr(value);
      break;
    case reg::LineControl:
      WriteLcr(value);
      break;
    case reg::ModemControl:
      WriteMcr(value);
      break;
    case reg::Scratch:
      if (config_.chip != UartChip::Ins8250B) regs_.scr = value;
      break;
    default:
      break;  // LSR and MSR: writes are for factory test only
  }
}

// The driver's commonest accesses, with the lock kept (every access with
// interrupts disabled that finds the lock free or kept already), skip the
// access's set-up, and its end when it has nothing to do: a status read
// that clears nothing, IER read, IIR read with no time-out to look at, IER
// and THR written. Between accesses the IRQ line and the machine thread's
// wake-up are always settled, so a read that changes nothing leaves them
// so; one that changes only the interrupt cause settles them itself
// (SettleKept). The rest go the whole way (ReadPortLocking,
// WritePortLocking).
template <std::uint8_t kOffset>
std::uint8_t Uart16550::ReadPort(void* self, std::uint16_t) {
  Uart16550& uart = *static_cast<Uart16550*>(self);
  if constexpr (kOffset == reg::LineStatus || kOffset == reg::IntEnable || kOffset == reg::IntId) {
    if (!uart.config_.paced && uart.lock_.KeepHere()) [[likely]] {
      if constexpr (kOffset == reg::LineStatus) {
        const std::uint8_t value = uart.regs_.lsr;
        if (!(value & lsr::Errors)) return value;
      } else if constexpr (kOffset == reg::IntEnable) {
        return (uart.regs_.lcr & lcr::Dlab) ? uart.regs_.dlm : uart.regs_.ier;
      } else {
        const std::uint8_t value = uart.regs_.iir;
        const bool timeoutToCheck = !uart.rx_.Empty() && uart.FifoMode() && !uart.timeoutPending_;
        if (!timeoutToCheck) {
          // Reading IIR while THR empty is the cause takes that cause.
          if ((value & iir::CauseMask) == iir::ThrEmpty) {
            uart.threPending_ = false;
            uart.ThrEmptyCauseChanged();
            uart.SettleKept();
          }
          return value;
        }
      }
    }
  }
  return ReadPortLocking<kOffset>(uart);
}

template <std::uint8_t kOffset>
void Uart16550::WritePort(void* self, std::uint16_t, std::uint8_t value) {
  Uart16550& uart = *static_cast<Uart16550*>(self);
  if constexpr (kOffset == reg::IntEnable || kOffset == reg::Data) {
    if (!(uart.regs_.lcr & lcr::Dlab) && uart.lock_.KeepHere()) [[likely]] {
      if constexpr (kOffset == reg::IntEnable) {
        uart.WriteIer(value);
      } else {
        uart.haveNow_ = false;  // the first byte gathered reads the clock
        uart.WriteThr(value);
      }
      if (uart.touched_ != Touched::Nothing) {
        uart.FinishAccess(false, true);
      } else {
        uart.touched_ = Touched::Anything;
        uart.SettleKept();
      }
      return;
    }
  }
  WritePortLocking<kOffset>(uart, value);
}

template <std::uint8_t kOffset>
std::uint8_t Uart16550::ReadPortLocking(Uart16550& uart) {
  Access access(uart);
  return uart.ReadRegister(kOffset);
}

template <std::uint8_t kOffset>
void Uart16550::WritePortLocking(Uart16550& uart, std::uint8_t value) {
  Access access(uart);
  uart.WriteRegister(kOffset, value);
}

template <std::size_t... kOffsets>
void Uart16550::MakeHandlers(std::index_sequence<kOffsets...>) {
  handlers_ = {PortHandler{ReadPort<kOffsets>, WritePort<kOffsets>, this, this}...};
}

bool Uart16550::Attach(IoBus& bus) { return bus.Register(config_.base, handlers_); }

std::uint8_t Uart16550::IoRead(std::uint16_t port) {
  Access access(*this);
  return ReadRegister(static_cast<std::uint8_t>((port - config_.base) & (reg::kCount - 1)));
}

void Uart16550::IoWrite(std::uint16_t port, std::uint8_t value) {
  Access access(*this);
  WriteRegister(static_cast<std::uint8_t>((port - config_.base) & (reg::kCount - 1)), value);
}

std::uint8_t Uart16550::ReadRbr() {
  // Read with nothing received, the register still holds the last character.
  if (rx_.Empty()) return Unchanged(lastRx_);
  lastRx_ = rx_.Pop();
  timeoutPending_ = false;
  RevealFrontErrors();
  // A byte the line holds takes the freed place at once: the program can
  // drain a burst in one pass of its interrupt routine. Bytes held back
  // from an entry are another entry's to take.
  if (heldBack_ > 0 && machine_.HandlerEntriesElsewhere() != heldBackEntry_) heldBack_ = 0;
  TakeStaged();
  if (!rx_.Empty()) RestartTimeout();
  return lastRx_;
}

std::uint8_t Uart16550::ReadIir() {
  if (CheckTimeout()) Update();
  const std::uint8_t value = regs_.iir;
  if ((value & iir::CauseMask) != iir::ThrEmpty) return Unchanged(value);
  threPending_ = false;
  CauseOnlyChanged();
  return value;
}

std::uint8_t Uart16550::ReadLsr() {
  const std::uint8_t value = regs_.lsr;
  if (!(value & lsr::Errors)) return Unchanged(value);
  regs_.lsr &= static_cast<std::uint8_t>(~lsr::Errors);
  return value;
}

std::uint8_t Uart16550::ReadMsr() {
  const std::uint8_t value = regs_.msr;
  if (!(value & msr::Deltas)) return Unchanged(value);
  regs_.msr &= static_cast<std::uint8_t>(~msr::Deltas);
  return value;
}

inline void Uart16550::WriteThr(std::uint8_t value) {
  // Unpaced, out of loopback and break, with room on the line side, the
  // byte leaves at once: THR is empty again and its interrupt latched
  // before the program can look, and LSR stays as it was.
  if (!config_.paced && tx_.Empty() && !(regs_.mcr & mcr::Loopback) && !(regs_.lcr & lcr::Break) &&
      gatherCount_ < kGatherSize) {
    Gather(value);
    threPending_ = true;
    CauseOnlyChanged();
    return;
  }
  threPending_ = false;
  if (!tx_.Full()) {
    tx_.Push(value);
  } else if (tx_.Depth() == 1) {
    tx_.ReplaceNewest(value);  // THR written while full: the byte in it is lost
  }  // a full transmit FIFO drops the byte
  RunTransmitter();
}

inline void Uart16550::WriteIer(std::uint8_t value) {
  const std::uint8_t before = regs_.ier;
  regs_.ier = value & ier::Implemented;
  const bool enabledNow = (regs_.ier & ier::ThrEmpty) && !(before & ier::ThrEmpty);
  if (enabledNow && tx_.Empty()) threPending_ = true;
  CauseOnlyChanged();
}

void Uart16550::WriteFcr(std::uint8_t value) {
  if (config_.chip == UartChip::Ins8250B || config_.chip == UartChip::Ns16450) return;
  if (config_.chip == UartChip::Ns16550) {
    // Only the enable bit shows (in IIR); this chip's FIFO is not used.
    regs_.fcr = value & fcr::Enable;
    ControlChanged();
    return;
  }
  const bool wasOn = FifoMode();
  // The other bits take effect only with the enable bit set.
  regs_.fcr = (value & fcr::Enable) ? static_cast<std::uint8_t>(value & (fcr::Enable | fcr::TriggerMask)) : 0;
  ControlChanged();
  const bool on = FifoMode();
  const bool txHeld = !tx_.Empty();
  bool rxCleared = false;
  bool txCleared = false;
  if (on != wasOn) {
    // Changing the mode clears both FIFOs; the shift registers keep theirs.
    rx_.SetDepth(on ? SerialFifo::kDepth : 1);
    tx_.SetDepth(on ? SerialFifo::kDepth : 1);
    rxCleared = txCleared = true;
  } else if (on) {
    if (value & fcr::ResetRx) {
      rx_.Clear();
      rxCleared = true;
    }
    if (value & fcr::ResetTx) {
      tx_.Clear();
      txCleared = true;
    }
  }
  if (rxCleared) ReceiverCleared();
  if (txCleared && txHeld) threPending_ = true;
  if (txCleared) RunTransmitter();
}

void Uart16550::WriteLcr(std::uint8_t value) {
  const std::uint8_t before = regs_.lcr;
  regs_.lcr = value;
  const std::uint8_t changed = before ^ value;
  if (changed & static_cast<std::uint8_t>(~lcr::Dlab)) FormatChanged();
  if ((value & lcr::Break) && !(before & lcr::Break)) {
    // In loopback the receiver sees the line held at space: one zero
    // character with the break flag.
    if (Loopback()) Receive(0, lsr::Break);
  }
}

void Uart16550::WriteDivisor(std::uint8_t& latch, std::uint8_t value) {
  if (latch == value) return;
  latch = value;
  FormatChanged();
}

void Uart16550::WriteMcr(std::uint8_t value) {
  const std::uint8_t before = regs_.mcr;
  const bool dtrWasOut = (before & mcr::Dtr) && !(before & mcr::Loopback);
  regs_.mcr = value & mcr::Implemented;
  ControlChanged();
  if (!dtrWasOut && CurrentSettings().dtr && !dtrRaised_.exchange(true, std::memory_order_acq_rel)) {
    machine_.NoteDtrRaised();
  }
  const std::uint8_t changed = before ^ regs_.mcr;
  if (changed & (mcr::Dtr | mcr::Rts | mcr::Loopback)) SettingsChanged();
  if (Loopback() || (changed & mcr::Loopback)) SetModemInputs(Loopback() ? LoopedInputs() : lineInputs_);
  // Out of loopback the receiver listens to the line again.
  if ((changed & mcr::Loopback) && !Loopback() && !staging_.Empty()) kickWanted_ = true;
}

LineFormat Uart16550::Format() const {
  LineFormat format;
  format.divisor = static_cast<std::uint16_t>(regs_.dll | (regs_.dlm << 8));
  format.dataBits = static_cast<std::uint8_t>(5 + (regs_.lcr & lcr::WordLengthMask));
  format.stopBits = (regs_.lcr & lcr::TwoStopBits) ? 2 : 1;
  const bool even = (regs_.lcr & lcr::EvenParity) != 0;
  if (!(regs_.lcr & lcr::ParityEnable)) {
    format.parity = LineParity::None;
  } else if (regs_.lcr & lcr::StickParity) {
    format.parity = even ? LineParity::Space : LineParity::Mark;
  } else {
    format.parity = even ? LineParity::Even : LineParity::Odd;
  }
  format.breakOn = (regs_.lcr & lcr::Break) != 0;
  return format;
}

Uart16550::Nanos Uart16550::FrameNanos(const LineFormat& format) {
  const std::int64_t divisor = format.divisor == 0 ? 65536 : format.divisor;
  return format.FrameBits() * divisor * kNanosPerSecond / kDivisorClockHz;
}

void Uart16550::UpdateCharTime() { charNanos_ = FrameNanos(Format()); }

void Uart16550::FormatChanged() {
  UpdateCharTime();
  SettingsChanged();
}

Uart16550::LineSettings Uart16550::CurrentSettings() const {
  LineSettings settings;
  settings.format = Format();
  // Loopback holds the chip's outputs inactive.
  settings.dtr = !Loopback() && (regs_.mcr & mcr::Dtr);
  settings.rts = !Loopback() && (regs_.mcr & mcr::Rts);
  return settings;
}

void Uart16550::SettingsChanged() {
  const LineSettings now = CurrentSettings();
  if (changeCount_ > 0) {
    SettingsChange& last = changes_[changeCount_ - 1];
    // A driver sets DLAB by writing LCR whole, so the frame changes for a
    // moment: with nothing sent meanwhile, only the latest state counts.
    const bool merge = last.mark == txQueued_ && !last.settings.format.breakOn;
    if (merge || changeCount_ == kMaxChanges) {
      last.settings = now;
      return;
    }
  }
  changes_[changeCount_++] = SettingsChange{txQueued_, now};
  if (changeCount_ == 1) kickWanted_ = true;
}

void Uart16550::Receive(std::uint8_t value, std::uint8_t flags) {
  if (rx_.Full()) {
    regs_.lsr |= lsr::Overrun;
    // A 16450's holding register takes the new character over the unread
    // one; a full FIFO keeps what it holds and the new one is lost.
    if (!FifoMode()) {
      rx_.ReplaceNewest(value, flags);
      RevealFrontErrors();
    }
    return;
  }
  const bool wasEmpty = rx_.Empty();
  rx_.Push(value, flags);
  if (wasEmpty) RevealFrontErrors();
  RestartTimeout();
  // The time-out is a deadline of the machine thread's.
  if (wasEmpty && FifoMode()) kickWanted_ = true;
}

void Uart16550::ReceiverCleared() {
  timeoutPending_ = false;
  // The next byte the line holds arrives at the next pump, as one would
  // from the wire: a program resetting the FIFO twice loses no more.
  if (!staging_.Empty() && !Loopback()) kickWanted_ = true;
}

void Uart16550::RevealFrontErrors() { regs_.lsr |= rx_.TakeFrontFlags(); }

void Uart16550::RestartTimeout() {
  if (FifoMode()) timeoutAt_ = Now() + kTimeoutCharacters * charNanos_;
}

bool Uart16550::CheckTimeout() {
  if (!FifoMode() || rx_.Empty() || timeoutPending_ || Now() < timeoutAt_) return false;
  timeoutPending_ = true;
  return true;
}

void Uart16550::SetModemInputs(const ModemInputs& inputs) {
  const std::uint8_t levels = Bit(inputs.cts, msr::Cts) | Bit(inputs.dsr, msr::Dsr) | Bit(inputs.ri, msr::Ri) |
                              Bit(inputs.dcd, msr::Dcd);
  const std::uint8_t before = regs_.msr & static_cast<std::uint8_t>(~msr::Deltas);
  const std::uint8_t changed = before ^ levels;
  std::uint8_t deltas = regs_.msr & msr::Deltas;
  if (changed & msr::Cts) deltas |= msr::DeltaCts;
  if (changed & msr::Dsr) deltas |= msr::DeltaDsr;
  if (changed & msr::Dcd) deltas |= msr::DeltaDcd;
  if ((before & msr::Ri) && !(levels & msr::Ri)) deltas |= msr::TrailingRi;
  regs_.msr = levels | deltas;
}

ModemInputs Uart16550::LoopedInputs() const {
  ModemInputs inputs;
  inputs.cts = (regs_.mcr & mcr::Rts) != 0;
  inputs.dsr = (regs_.mcr & mcr::Dtr) != 0;
  inputs.ri = (regs_.mcr & mcr::Out1) != 0;
  inputs.dcd = (regs_.mcr & mcr::Out2) != 0;
  return inputs;
}

void Uart16550::RunTransmitter() {
  const bool held = !tx_.Empty();
  if (config_.paced) {
    RunPacedTransmitter();
  } else {
    while (!tx_.Empty() && ShiftOutHasRoom()) ShiftOut(tx_.Pop());
  }
  if (held && tx_.Empty()) threPending_ = true;
}

void Uart16550::RunPacedTransmitter() {
  const Nanos now = Now();
  for (;;) {
    if (tsrFull_) {
      if (now < tsrDoneAt_) return;
      // A full line side keeps the character in the shift register.
      if (!ShiftOutHasRoom()) return;
      ShiftOut(tsr_);
      tsrFull_ = false;
      idleSince_ = tsrDoneAt_;
      idleCredit_ = std::min(now - tsrDoneAt_, std::max(charNanos_, kCatchUpNanos));
    }
    if (tx_.Empty()) return;
    // A deadline the machine thread may not know of yet.
    kickWanted_ = true;
    tsr_ = tx_.Pop();
    tsrFull_ = true;
    // Back to back with the character before when that one ended while
    // this was waiting, however late that is seen; a character written
    // after the transmitter ran dry starts when it is written, less the
    // time the machine was late in noticing. Up to a bound, a late machine
    // thread thus catches up (a few characters leave at once) instead of
    // costing the line its rate.
    const Nanos start = std::max(now - idleCredit_, idleSince_);
    tsrDoneAt_ = start + charNanos_;
  }
}

bool Uart16550::ShiftOutHasRoom() const {
  return Loopback() || (regs_.lcr & lcr::Break) || gatherCount_ < kGatherSize;
}

void Uart16550::ShiftOut(std::uint8_t value) {
  // Under break the line is held at space and the character never shows.
  if (regs_.lcr & lcr::Break) return;
  if (Loopback()) {
    Receive(value, 0);
    return;
  }
  Gather(value);
}

void Uart16550::Update() {
  UpdateStatus();
  UpdateCause();
}

void Uart16550::UpdateStatus() {
  std::uint8_t status = regs_.lsr & lsr::Errors;
  status |= Bit(!rx_.Empty(), lsr::DataReady);
  status |= Bit(tx_.Empty(), lsr::ThrEmpty);
  status |= Bit(tx_.Empty() && !tsrFull_, lsr::TxEmpty);
  status |= Bit(FifoMode() && ((status & lsr::CharErrors) || rx_.AnyFlags()), lsr::FifoError);
  regs_.lsr = status;
}

Uart16550* InstallUart(Machine& machine, const UartConfig& config, std::unique_ptr<HostLine> line) {
  if (!line || config.irq >= kIrqLines || config.base > 0xFFFF - (reg::kCount - 1)) return nullptr;
  auto uart = std::make_unique<Uart16550>(machine, config, std::move(line));
  if (!uart->Attach(machine.Io())) return nullptr;
  Uart16550* device = uart.get();
  machine.AddDevice(std::move(uart));
  return device;
}
