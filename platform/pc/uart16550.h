#pragma once
// A UART of the 8250 family (8250B, 16450, 16550, 16550A) at eight
// consecutive I/O ports and one IRQ line, its line side wired to a HostLine.
//
// Register access (IoRead/IoWrite) comes from the thread doing the I/O: the
// main line, or a handler on either thread. The line side runs in Pump on
// the machine thread (Step() in manual mode). The UART's lock guards its
// registers and the level it drives on its IRQ line (an IrqInput of the
// controllers'), so the line follows the registers in order; the host line
// is called only from Pump, never with the lock held.
//
// Two UARTs on one IRQ line (COM1 and COM3 on IRQ 4) conflict as on ISA:
// each drives the line as if it were alone on it.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/pc/host_line.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pumped_device.h"
#include "platform/pc/device_lock.h"
#include "platform/pc/uart_fifo.h"

class IrqInput;
class Machine;
class Pic8259Pair;

enum class UartChip : std::uint8_t {
  Ins8250B,  // no scratch register
  Ns16450,   // scratch register, no FIFO
  Ns16550,   // FIFO bits read 10 when enabled; FIFO unusable
  Ns16550A,  // 16-byte FIFOs, trigger levels 1/4/8/14, character time-out
};

struct UartConfig {
  std::uint16_t base = 0x3F8;  // registers at base .. base + 7
  std::uint8_t irq = 4;        // 0-15
  UartChip chip = UartChip::Ns16550A;
  // The transmitter takes one character time per byte at the divisor and
  // frame the program set; unpaced, a byte leaves as soon as the line takes
  // it.
  bool paced = false;
};

// Registers by offset from the base, and their bits.
namespace ns16550 {
namespace reg {
constexpr std::uint8_t Data = 0;        // RBR read, THR write; DLL with DLAB
constexpr std::uint8_t IntEnable = 1;   // IER; DLM with DLAB
constexpr std::uint8_t IntId = 2;       // IIR read, FCR write
constexpr std::uint8_t LineControl = 3;
constexpr std::uint8_t ModemControl = 4;
constexpr std::uint8_t LineStatus = 5;
constexpr std::uint8_t ModemStatus = 6;
constexpr std::uint8_t Scratch = 7;
constexpr std::uint16_t kCount = 8;
}  // namespace reg

namespace ier {
constexpr std::uint8_t RxData = 0x01;
constexpr std::uint8_t ThrEmpty = 0x02;
constexpr std::uint8_t LineStatus = 0x04;
constexpr std::uint8_t ModemStatus = 0x08;
constexpr std::uint8_t Implemented = 0x0F;  // bits 4-7 read 0
}  // namespace ier

namespace iir {
constexpr std::uint8_t NonePending = 0x01;
constexpr std::uint8_t ModemStatus = 0x00;
constexpr std::uint8_t ThrEmpty = 0x02;
constexpr std::uint8_t RxData = 0x04;
constexpr std::uint8_t LineStatus = 0x06;
constexpr std::uint8_t Timeout = 0x0C;       // 16550A: received data, below the trigger
constexpr std::uint8_t CauseMask = 0x0F;
constexpr std::uint8_t FifoBroken = 0x80;    // 16550 with its FIFO enabled
constexpr std::uint8_t FifoEnabled = 0xC0;   // 16550A with its FIFOs enabled
}  // namespace iir

namespace fcr {
constexpr std::uint8_t Enable = 0x01;
constexpr std::uint8_t ResetRx = 0x02;
constexpr std::uint8_t ResetTx = 0x04;
constexpr std::uint8_t TriggerMask = 0xC0;   // 1, 4, 8, 14 characters
constexpr std::uint8_t TriggerShift = 6;
}  // namespace fcr

namespace lcr {
constexpr std::uint8_t WordLengthMask = 0x03;  // data bits - 5
constexpr std::uint8_t TwoStopBits = 0x04;
constexpr std::uint8_t ParityEnable = 0x08;
constexpr std::uint8_t EvenParity = 0x10;
constexpr std::uint8_t StickParity = 0x20;
constexpr std::uint8_t Break = 0x40;
constexpr std::uint8_t Dlab = 0x80;
constexpr std::uint8_t EightBits = 0x03;
}  // namespace lcr

namespace mcr {
constexpr std::uint8_t Dtr = 0x01;
constexpr std::uint8_t Rts = 0x02;
constexpr std::uint8_t Out1 = 0x04;
constexpr std::uint8_t Out2 = 0x08;  // on a PC, gates the UART's IRQ onto the bus
constexpr std::uint8_t Loopback = 0x10;
constexpr std::uint8_t Implemented = 0x1F;  // bits 5-7 read 0
}  // namespace mcr

namespace lsr {
constexpr std::uint8_t DataReady = 0x01;
constexpr std::uint8_t Overrun = 0x02;
constexpr std::uint8_t Parity = 0x04;
constexpr std::uint8_t Framing = 0x08;
constexpr std::uint8_t Break = 0x10;
constexpr std::uint8_t ThrEmpty = 0x20;
constexpr std::uint8_t TxEmpty = 0x40;    // THR and shift register both empty
constexpr std::uint8_t FifoError = 0x80;  // a character in the receive FIFO has an error
constexpr std::uint8_t Errors = Overrun | Parity | Framing | Break;
constexpr std::uint8_t CharErrors = Parity | Framing | Break;  // carried by one character
}  // namespace lsr

namespace msr {
constexpr std::uint8_t DeltaCts = 0x01;
constexpr std::uint8_t DeltaDsr = 0x02;
constexpr std::uint8_t TrailingRi = 0x04;  // RI went from on to off
constexpr std::uint8_t DeltaDcd = 0x08;
constexpr std::uint8_t Cts = 0x10;
constexpr std::uint8_t Dsr = 0x20;
constexpr std::uint8_t Ri = 0x40;
constexpr std::uint8_t Dcd = 0x80;
constexpr std::uint8_t Deltas = 0x0F;
}  // namespace msr
}  // namespace ns16550

class Uart16550 : public IoDevice, public PumpedDevice {
 public:
  // Received bytes the line side holds for the chip; beyond this the host's
  // own buffer (socket, tty) holds them.
  static constexpr std::size_t kStagingSize = 4096;
  // Transmitted bytes gathered for the line, handed over in large writes.
  static constexpr std::size_t kGatherSize = 16384;
  static constexpr std::size_t kFlushAtBytes = 4096;
  static constexpr std::int64_t kFlushAfterNanos = 1'000'000;
  // How long the destructor waits for a full line to take what is left:
  // until it has taken nothing for kCloseDrainMillis (asking it again every
  // kCloseRetryMillis), kCloseDrainMostMillis at most.
  static constexpr std::int64_t kCloseDrainMillis = 2000;
  static constexpr std::int64_t kCloseRetryMillis = 20;
  static constexpr std::int64_t kCloseDrainMostMillis = 10000;

  Uart16550(Machine& machine, const UartConfig& config, std::unique_ptr<HostLine> line);
  ~Uart16550() override;
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  const UartConfig& Config() const { return config_; }

  // The end of the run, once the machine thread has stopped: hands the line
  // everything the UART still holds (gathered bytes, THR, the FIFO and the
  // shift register), waiting for a full line as kCloseDrainMillis says. The
  // destructor does it too; a second call finds nothing left.
  void DrainToLine();

  // The program has raised DTR (out of loopback) at least once: a line
  // that answers its call then may take it.
  bool DtrRaised() const { return dtrRaised_.load(std::memory_order_acquire); }

  // On the main line, once a line that answers on DTR has taken its call
  // (outside Pump, which had nothing to ask it before): its modem inputs as
  // they are now, so the program sees the carrier at once.
  void LineAnswered(const ModemInputs& inputs);

  // Puts the UART's registers on the bus, each port with a handler of its
  // own. False when one of the ports is taken.
  bool Attach(IoBus& bus);
  std::uint8_t IoRead(std::uint16_t port) override;
  void IoWrite(std::uint16_t port, std::uint8_t value) override;

  void Pump() override;
  void AddPollFds(std::vector<pollfd>& fds) override;
  std::chrono::microseconds NextPumpIn() override;
  void OnIdle() override;

 private:
  using Nanos = std::int64_t;

  // What the line is told of the chip's settings.
  struct LineSettings {
    LineFormat format;
    bool dtr = false;
    bool rts = false;
    bool operator==(const LineSettings&) const = default;
  };
  // Settings as they were once `mark` bytes had been gathered.
  struct SettingsChange {
    std::uint64_t mark = 0;
    LineSettings settings;
  };
  static constexpr std::size_t kMaxChanges = 8;

  // Every register access and line event runs inside one: it holds the
  // lock; at its end Update works out IIR and the IRQ level, the level goes
  // onto the IRQ line, the lock goes, and only then are the controller's
  // listener and the machine thread told. Inline, the rest out of line: the
  // program makes one for every register it touches, and most (a status
  // read) change nothing.
  class Access {
   public:
    explicit Access(Uart16550& uart, bool onMachineThread = false)
        : uart_(uart), onMachineThread_(onMachineThread), kept_(uart_.lock_.LockKept()) {
      uart_.haveNow_ = false;
    }
    ~Access() {
      if (uart_.touched_ != Touched::Nothing || uart_.irqWanted_ != uart_.irqDriven_ || uart_.kickWanted_) {
        uart_.FinishAccess(onMachineThread_, kept_);
        return;
      }
      uart_.touched_ = Touched::Anything;
      if (!kept_) uart_.lock_.UnlockTaken();
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    Uart16550& uart_;
    const bool onMachineThread_;
    const bool kept_;  // the lock stays taken at the end
  };

  // One byte per register of the data sheet. RBR and THR are the fronts of
  // the FIFOs below; IIR and the status bits of LSR are worked out by
  // Update from the rest.
  struct Registers {
    std::uint8_t ier = 0;
    std::uint8_t iir = ns16550::iir::NonePending;
    std::uint8_t fcr = 0;  // write-only on the chip
    std::uint8_t lcr = ns16550::lcr::EightBits;
    std::uint8_t mcr = 0;
    std::uint8_t lsr = ns16550::lsr::ThrEmpty | ns16550::lsr::TxEmpty;
    std::uint8_t msr = 0;
    std::uint8_t scr = 0;
    // 9600 baud 8N1, the frame a line starts with, so that the line hears
    // only of what the program changes.
    std::uint8_t dll = 12;
    std::uint8_t dlm = 0;
  };

  // The bus's handlers of the register at each offset: one access each.
  template <std::uint8_t kOffset>
  static std::uint8_t ReadPort(void* self, std::uint16_t port);
  template <std::uint8_t kOffset>
  static void WritePort(void* self, std::uint16_t port, std::uint8_t value);
  template <std::uint8_t kOffset>
  [[gnu::noinline]] static std::uint8_t ReadPortLocking(Uart16550& uart);
  template <std::uint8_t kOffset>
  [[gnu::noinline]] static void WritePortLocking(Uart16550& uart, std::uint8_t value);
  template <std::size_t... kOffsets>
  void MakeHandlers(std::index_sequence<kOffsets...>);

  // Register side (uart16550.cpp); all with lock_ held.
  std::uint8_t ReadRegister(std::uint8_t offset);
  void WriteRegister(std::uint8_t offset, std::uint8_t value);
  std::uint8_t ReadRbr();
  std::uint8_t ReadIir();
  std::uint8_t ReadLsr();
  std::uint8_t ReadMsr();
  void WriteThr(std::uint8_t value);
  void WriteIer(std::uint8_t value);
  void WriteFcr(std::uint8_t value);
  void WriteLcr(std::uint8_t value);
  void WriteDivisor(std::uint8_t& latch, std::uint8_t value);
  void WriteMcr(std::uint8_t value);
  bool Loopback() const { return (regs_.mcr & ns16550::mcr::Loopback) != 0; }
  bool FifoMode() const { return config_.chip == UartChip::Ns16550A && (regs_.fcr & ns16550::fcr::Enable); }
  std::size_t TriggerLevel() const;
  LineFormat Format() const;  // from LCR and the divisor latch
  static Nanos FrameNanos(const LineFormat& format);  // one character on the wire
  void UpdateCharTime();
  void FormatChanged();
  LineSettings CurrentSettings() const;
  void SettingsChanged();
  // The receiver takes a character: from the line, or from the transmitter
  // in loopback.
  void Receive(std::uint8_t value, std::uint8_t flags);
  void ReceiverCleared();
  void RevealFrontErrors();
  void RestartTimeout();
  bool CheckTimeout();  // true when the time-out has just come due
  void SetModemInputs(const ModemInputs& inputs);
  ModemInputs LoopedInputs() const;
  // Moves bytes on from THR or the transmit FIFO: unpaced, straight to the
  // line side; paced, through the shift register at the character rate.
  void RunTransmitter();
  void RunPacedTransmitter();
  bool ShiftOutHasRoom() const;
  void ShiftOut(std::uint8_t value);
  // Works out LSR's status bits, the pending cause in IIR and the level of
  // the IRQ line from the rest of the state. They are current whenever the
  // lock is free, so a read needs no Update of its own unless time moved
  // the chip on.
  void Update();
  void UpdateStatus();  // LSR's status bits
  void UpdateCause();   // IIR and the IRQ level, LSR being current
  void ControlChanged();  // FCR or MCR written: what UpdateCause takes from them
  // What an access changed, so that its end works out only what may have
  // moved: anything; or nothing left to work out (a plain read, or an
  // access that changed only what the interrupt cause rests on beside LSR,
  // IER or the THR-empty latch, and worked the cause out itself).
  enum class Touched : std::uint8_t { Anything, Nothing };
  std::uint8_t Unchanged(std::uint8_t value);  // marks Nothing
  // IIR and the IRQ level after an access that changed only IER or the
  // THR-empty latch: when nothing but THR empty can be the cause, no more
  // than that is looked at.
  void ThrEmptyCauseChanged();
  void CauseOnlyChanged();  // ThrEmptyCauseChanged, and marks Nothing
  // Puts the level Update wants on the IRQ line (it has the other); true
  // when the controller's listener must hear of it once the lock is gone.
  bool DriveIrq();
  // The end of an access made with the lock kept (so with interrupts
  // disabled on this thread) that left nothing to Update: the IRQ line
  // driven and the machine thread kicked as the access asks.
  void SettleKept();
  [[gnu::noinline]] void SettleKeptChange();
  // The end of an access that changed something: Update as far as needed,
  // the IRQ line driven, the lock let go, and then the controller's
  // listener and the machine thread told what they must hear.
  void FinishAccess(bool onMachineThread, bool kept);
  Nanos ClockNow() const;
  Nanos Now();  // the clock, read once per access

  // Line side (uart16550_line.cpp; Gather, which every byte sent passes,
  // inline below).
  void Gather(std::uint8_t value);
  void TakeStaged();
  // What Pump found in its first section, before it calls the line.
  struct PumpStart {
    bool handlerElsewhere = false;
    std::uint64_t entry = 0;
    std::size_t room = 0;        // for bytes from the line
    ModemInputs inputs;          // as last heard
    bool settingsWaiting = false;  // a change, or a break held on the line
    std::size_t flush = 0;       // gathered bytes due to go now
  };
  PumpStart StartPump();
  // What the line gave, and its modem inputs after the read.
  ModemInputs PumpReceive(const PumpStart& start);
  // The line's modem inputs into MSR, with the lock held: true when MSR
  // moved.
  bool TakeLineInputs(const ModemInputs& inputs);
  void PumpSettings();
  bool FlushDue() const;
  std::size_t WriteGathered(std::size_t limit);
  std::size_t WriteTaken(std::size_t size);
  Nanos NextDeadline() const;
  void ApplySettings(const LineSettings& settings);

  Machine& machine_;
  Pic8259Pair& pic_;
  const UartConfig config_;
  const std::unique_ptr<HostLine> line_;
  std::array<PortHandler, ns16550::reg::kCount> handlers_{};

  // What every access touches, together.
  DeviceLock lock_;
  IrqInput& irqInput_;  // the IRQ line, driven with lock_ held
  Registers regs_;
  // The level Update wants on the IRQ line, and the level on it.
  bool irqWanted_ = false;
  bool irqDriven_ = false;
  Touched touched_ = Touched::Anything;  // by this access
  bool kickWanted_ = false;  // the machine thread must recompute its wait
  // As UpdateCause last found it: LSR holds no error, the receiver nothing
  // (and no time-out), MSR no change bit, so that only THR empty can be the
  // cause. Every access that changes one of those ends in UpdateCause.
  bool onlyThrEmpty_ = true;
  // From FCR and MCR, for UpdateCause: IIR's FIFO bits, and whether the
  // chip's interrupt output reaches the IRQ line.
  std::uint8_t iirFifoBits_ = 0;
  bool irqGate_ = false;
  std::atomic<bool> dtrRaised_{false};
  // The clock as this access first read it: one read per access at most.
  bool haveNow_ = false;
  Nanos now_ = 0;

  // Hidden state of the chip.
  // The receive FIFO (one deep, the RBR, in 16450 mode) and the transmit
  // FIFO (THR). RBR read with nothing received gives the last character
  // again.
  SerialFifo rx_;
  SerialFifo tx_;
  std::uint8_t lastRx_ = 0;
  // The THR-empty interrupt latch: set when THR empties or the interrupt is
  // enabled while it is empty; cleared by reading IIR while it is the cause,
  // or by writing THR. LSR's THRE bit stays set either way.
  bool threPending_ = false;
  // 16550A character time-out: bytes in the receive FIFO and neither read
  // nor received for four character times.
  bool timeoutPending_ = false;
  // The shift register of a paced transmitter and when its stop bit ends;
  // unpaced, a byte passes it at once.
  std::uint8_t tsr_ = 0;
  bool tsrFull_ = false;
  Nanos tsrDoneAt_ = 0;
  Nanos charNanos_ = 0;  // one frame at the set divisor and format
  // When the paced transmitter last ran dry, and how late that was seen:
  // the next character may start as if the machine thread had woken on
  // time.
  Nanos idleSince_ = 0;
  Nanos idleCredit_ = 0;
  Nanos timeoutAt_ = 0;
  // The modem inputs as the line last reported them (MSR follows them
  // except in loopback).
  ModemInputs lineInputs_;

  // Line side, shared with Pump under lock_.
  std::size_t gatherCount_ = 0;
  std::uint64_t txQueued_ = 0;  // bytes ever gathered
  std::uint64_t txSent_ = 0;    // of them handed to the line
  Nanos firstUnflushedAt_ = 0;
  bool flushRequested_ = false;  // the program went idle
  bool lineFull_ = false;        // the line took less than it was given
  // DTR/RTS, the frame, the divisor or break changed: the line hears of
  // each change after the bytes gathered before it. Changes with nothing
  // sent between them are one, except that a break is never merged away.
  std::array<SettingsChange, kMaxChanges> changes_{};
  std::size_t changeCount_ = 0;
  // Received bytes read from the line, waiting for room in the chip.
  ByteRing<kStagingSize> staging_;
  // The bytes at the end of the staging that arrived while a handler ran
  // on another thread, and which entry that was. That entry does not take
  // them: the machine thread refills the staging meanwhile, and under a
  // flood one entry would otherwise never end.
  std::size_t heldBack_ = 0;
  std::uint64_t heldBackEntry_ = 0;
  // Transmitted bytes, oldest first, gathered for the line. Pump writes
  // gather_[0, n) with the lock released while the main line appends
  // after gatherCount_, then moves what is left to the front.
  std::array<std::uint8_t, kGatherSize> gather_{};

  // Pump's own (machine thread, or the destructor).
  std::array<std::uint8_t, kStagingSize> readScratch_{};
  LineSettings lineSettings_;  // what the line was last told
  // The register side's next deadline as AddPollFds found it, for the
  // NextPumpIn that follows it.
  bool waitAsked_ = false;
  Nanos waitAt_ = -1;
  bool breakHolding_ = false;  // the line is at break for at least one frame
  Nanos breakHoldUntil_ = 0;
};

inline void Uart16550::Gather(std::uint8_t value) {
  gather_[gatherCount_++] = value;
  ++txQueued_;
  // One wake-up arms the 1 ms deadline; another says 4 KB are waiting.
  if (gatherCount_ == 1) {
    firstUnflushedAt_ = Now();
    kickWanted_ = true;
  } else if (gatherCount_ == kFlushAtBytes) {
    kickWanted_ = true;
  }
}

// Builds the UART, puts it on the bus at its ports and hands it to the
// machine, which owns it from then on. None (and nothing changed) when one
// of its ports is already taken, the ports run past FFFFh or the IRQ is
// not 0-15.
Uart16550* InstallUart(Machine& machine, const UartConfig& config, std::unique_ptr<HostLine> line);
