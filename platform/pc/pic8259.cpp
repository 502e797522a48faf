#include "platform/pc/pic8259.h"

#include <bit>

namespace {
constexpr std::uint8_t kMasterVectorBase = 0x08;
constexpr std::uint8_t kSlaveVectorBase = 0x70;
// As an AT BIOS leaves them: timer, keyboard and the cascade open, and on
// the second controller IRQ 9, which stands in for IRQ 2 (its handler at
// vector 71h passes it on to 0Ah); the rest closed until a driver unmasks
// its line.
constexpr std::uint8_t kMasterBootMask = 0xF8;
constexpr std::uint8_t kSlaveBootMask = 0xFD;
constexpr std::uint8_t kBit(int n) { return static_cast<std::uint8_t>(1u << n); }
}  // namespace

Pic8259Pair::Pic8259Pair(CpuState& cpu, std::function<void()> onRequest)
    : cpu_(cpu), onRequest_(std::move(onRequest)) {
  master_.imr = kMasterBootMask;
  master_.vectorBase = kMasterVectorBase;
  slave_.imr = kSlaveBootMask;
  slave_.vectorBase = kSlaveVectorBase;
  for (int i = 0; i < kIrqLines; ++i) {
    inputs_[i].irr_ = i < 8 ? &master_.irr : &slave_.irr;
    inputs_[i].bit_ = kBit(i & 7);
  }
}

bool Pic8259Pair::Attach(IoBus& bus) {
  return bus.Register(picPort::MasterCommand, ports_) && bus.Register(picPort::SlaveCommand, ports_);
}

int Pic8259Pair::HighestBit(std::uint8_t bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

void Pic8259Pair::MakeShared(int input) {
  IrqInput& in = inputs_[input];
  if (in.shared_.load(std::memory_order_relaxed)) return;
  if (drivers_[input] > 0 && owners_[input] != nullptr) {
    // The one driver so far records with a plain store under its lock:
    // once this has had that lock, every change it makes is atomic.
    std::lock_guard<DeviceLock> first(*owners_[input]);
    in.shared_.store(true, std::memory_order_release);
    return;
  }
  in.shared_.store(true, std::memory_order_release);
}

IrqInput& Pic8259Pair::ClaimLine(int line, DeviceLock& owner) {
  const int input = InputOf(line);
  std::lock_guard<std::mutex> claims(claimMutex_);
  if (drivers_[input] > 0) MakeShared(input);
  if (drivers_[input]++ == 0) owners_[input] = &owner;
  claimed_.fetch_or(static_cast<std::uint16_t>(1u << input), std::memory_order_release);
  return inputs_[input];
}

void Pic8259Pair::ReleaseLine(int line, DeviceLock& owner) {
  const int input = InputOf(line);
  std::lock_guard<std::mutex> claims(claimMutex_);
  if (drivers_[input] > 0) --drivers_[input];
  if (owners_[input] == &owner) owners_[input] = nullptr;
}

void Pic8259Pair::SetLine(int line, bool high) {
  if (line < 0 || line >= kIrqLines) return;
  const int input = InputOf(line);
  if (!inputs_[input].shared_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> claims(claimMutex_);
    if (!inputs_[input].shared_.load(std::memory_order_relaxed)) {
      MakeShared(input);
      // A driver for good: the line stays shared.
      ++drivers_[input];
      claimed_.fetch_or(static_cast<std::uint16_t>(1u << input), std::memory_order_release);
    }
  }
  if (DriveLine(inputs_[input], high)) NoticeRequest();
}

void Pic8259Pair::NoticeRequest() {
  if (onRequest_) onRequest_();
}

std::optional<std::uint8_t> Pic8259Pair::Acknowledge() {
  if (TakeInputs()) Update();
  // Every change of the chips ends in Update, which worked it out.
  const int line = deliverableLine_;
  if (line < 0) {
    Update();
    return std::nullopt;
  }
  master_.isr |= kBit(line);
  std::uint8_t vector;
  if (line == kCascadeLine) {
    const int slaveLine = PendingLine(slave_);
    slave_.isr |= kBit(slaveLine);
    slave_.irr &= static_cast<std::uint8_t>(~kBit(slaveLine));
    vector = static_cast<std::uint8_t>(slave_.vectorBase + slaveLine);
  } else {
    master_.irr &= static_cast<std::uint8_t>(~kBit(line));
    vector = static_cast<std::uint8_t>(master_.vectorBase + line);
  }
  // The request taken outranked every other that could interrupt, and it
  // is in service now (on the master, as the cascade for a slave's): none
  // can until an EOI.
  deliverableLine_ = -1;
  if (state_.load(std::memory_order_relaxed) != 0) state_.store(0, std::memory_order_release);
  return vector;
}

void Pic8259Pair::NonSpecificEoi(Chip& chip) {
  const int b = HighestBit(chip.isr);
  if (b >= 0) chip.isr &= static_cast<std::uint8_t>(~kBit(b));
}

void Pic8259Pair::EndOfInterrupt(std::uint8_t vector) {
  (void)TakeInputs();
  if (vector >= slave_.vectorBase && vector < slave_.vectorBase + 8) NonSpecificEoi(slave_);
  NonSpecificEoi(master_);
  // The CPU lock's holder takes what became deliverable as it lets go.
  Update();
}

void Pic8259Pair::CommandWrite(Chip& chip, std::uint8_t value) {
  if (value & picCommand::Icw1) {
    // Initialisation clears the mask and the in-service state.
    chip.imr = 0;
    chip.isr = 0;
    chip.irr = 0;
    chip.readIsr = false;
    chip.needsIcw4 = (value & picCommand::Icw1NeedsIcw4) != 0;
    chip.single = (value & picCommand::Icw1Single) != 0;
    chip.icwExpected = 2;
    return;
  }
  if (value & picCommand::Ocw3) {
    if (value & picCommand::Ocw3ReadRegister) chip.readIsr = (value & picCommand::Ocw3ReadIsr) != 0;
    return;
  }
  if (value & picCommand::Ocw2Eoi) {
    if (value & picCommand::Ocw2Specific) {
      chip.isr &= static_cast<std::uint8_t>(~kBit(value & picCommand::Ocw2LevelMask));
    } else {
      NonSpecificEoi(chip);
    }
  }
  // Rotation commands: this machine keeps fixed priority.
}

void Pic8259Pair::DataWrite(Chip& chip, std::uint8_t value) {
  switch (chip.icwExpected) {
    case 2:
      chip.vectorBase = value & 0xF8;
      chip.icwExpected = chip.single ? (chip.needsIcw4 ? 4 : 0) : 3;
      return;
    case 3:
      chip.icwExpected = chip.needsIcw4 ? 4 : 0;
      return;
    case 4:
      chip.icwExpected = 0;
      return;
    default:
      chip.imr = value;
  }
}

std::uint8_t Pic8259Pair::IoRead(std::uint16_t port) {
  CpuSection section(*this);
  if (TakeInputs()) Update();
  Chip& chip = (port & 0xF0) == picPort::SlaveCommand ? slave_ : master_;
  if (port & 1) return chip.imr;
  return chip.readIsr ? chip.isr : chip.irr;
}

void Pic8259Pair::IoWrite(std::uint16_t port, std::uint8_t value) {
  CpuSection section(*this);
  (void)TakeInputs();
  Chip& chip = (port & 0xF0) == picPort::SlaveCommand ? slave_ : master_;
  if (port & 1) {
    DataWrite(chip, value);
  } else if (value == picCommand::Ocw2Eoi) {
    NonSpecificEoi(chip);  // every interrupt served ends with one
  } else {
    CommandWrite(chip, value);
  }
  // What became deliverable is the lock holder's to take as it lets go, or
  // onRequest's to hear of once the section's lock is gone.
  Update();
}

std::uint8_t Pic8259Pair::ReadPort(void* self, std::uint16_t port) {
  return static_cast<Pic8259Pair*>(self)->Pic8259Pair::IoRead(port);
}

void Pic8259Pair::WritePort(void* self, std::uint16_t port, std::uint8_t value) {
  Pic8259Pair& pic = *static_cast<Pic8259Pair*>(self);
  // A handler's non-specific EOI, every interrupt served ends with one: the
  // CPU lock is held already.
  if (value == picCommand::Ocw2Eoi && !(port & 1) && !pic.cpu_.InterruptsEnabled()) [[likely]] {
    (void)pic.TakeInputs();
    NonSpecificEoi((port & 0xF0) == picPort::SlaveCommand ? pic.slave_ : pic.master_);
    pic.Update();
    return;
  }
  pic.Pic8259Pair::IoWrite(port, value);
}
