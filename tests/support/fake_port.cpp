/*
 * Swaps slots of the global driver table for static functions that work on a record, a receive
 * queue and a log of sent bytes, all in memory. The slots carry no context, so they reach the
 * object through current_, which the constructor sets and the destructor clears. Whether a byte is
 * accepted depends on outCount against outSize in the record passed in; the count grows only while
 * output is held. The receive side is a deque whose size is copied to inCount whenever it changes.
 */
#include "tests/support/fake_port.h"

#include <gtest/gtest.h>

namespace {
constexpr std::uint16_t kBufferSize = 4096;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
}  // namespace

// Fields not assigned here, such as the counts and the shadow registers, keep what the record
// already held.
void OpenedRecord(PortRecord& port, std::uint16_t inSize, std::uint16_t outSize) {
  port.options = portOption::AfterOpen;
  port.inSize = inSize;
  port.outSize = outSize;
  port.xonChar = kXon;
  port.xoffChar = kXoff;
  port.errorHandler = PortIgnoreError;
  port.abortCheck = PortNeverAbort;
}

FakePort* FakePort::current_ = nullptr;

// The table is copied in the initializer list, before a slot is replaced, so the destructor can
// put back what was there.
FakePort::FakePort(PortRecord** holder) : savedTable_(portDriverTable), holder_(holder) {
  if (current_ != nullptr) ADD_FAILURE() << "only one FakePort may live at a time";
  current_ = this;
  OpenedRecord(record_, kBufferSize, kBufferSize);
  // This replaces the PortNeverAbort that OpenedRecord has just set, so it has to follow that
  // call.
  record_.abortCheck = LineTakesQueuedBytes;
  record_.closeProc = Close;
  record_.mcrShadow = mcrBit::Dtr | mcrBit::Rts | mcrBit::Out2;
  SetCarrier(true);

  portDriverTable.open = Open;
  portDriverTable.close = Close;
  // Both send slots share one function, so bytes given to either land in sent_ in a single order.
  portDriverTable.send = Send;
  portDriverTable.putChar = Send;
  portDriverTable.kickTransmitter = KickTransmitter;
  portDriverTable.charReady = CharReady;
  portDriverTable.canSend = CanSend;
  portDriverTable.receive = Receive;
  portDriverTable.peek = Peek;
  portDriverTable.modemStatus = ModemStatus;
  portDriverTable.lineStatus = LineStatus;
  portDriverTable.setModemLines = SetModemLines;
  portDriverTable.getModemLines = GetModemLines;
  portDriverTable.bufferCounts = BufferCounts;
  portDriverTable.flush = Flush;
  portDriverTable.reportError = PortReportError;
  if (holder_ != nullptr) *holder_ = &record_;
}

FakePort::~FakePort() {
  portDriverTable = savedTable_;
  if (holder_ != nullptr && *holder_ == &record_) *holder_ = nullptr;
  current_ = nullptr;
}

void FakePort::SetCarrier(bool on) {
  constexpr std::uint8_t kLines = msrBit::Dcd | msrBit::Dsr | msrBit::Cts;
  bool was = (record_.msrShadow & msrBit::Dcd) != 0;
  record_.msrShadow = static_cast<std::uint8_t>(on ? record_.msrShadow | kLines : record_.msrShadow & ~kLines);
  // The change bit is set only when DCD really flips; repeating the same state adds none. Nothing
  // in this class clears the bit again.
  if (was != on) record_.msrShadow |= msrBit::DcdChanged;
}

void FakePort::SetOutputRoom(std::uint16_t room) { record_.outSize = room; }
void FakePort::HoldOutput(bool hold) { hold_ = hold; }

void FakePort::QueueReceive(std::string_view bytes) {
  for (char c : bytes) received_.push_back(static_cast<std::uint8_t>(c));
  SyncInCount();
}

std::uint16_t FakePort::OutputRoom(const PortRecord* port) {
  const std::uint16_t used = port->outCount.load();
  // SetOutputRoom may shrink the buffer below what is queued: with size 10 and 12 used, the bare
  // subtraction would wrap to 65534.
  return used >= port->outSize ? 0 : static_cast<std::uint16_t>(port->outSize - used);
}

void FakePort::SyncInCount() { record_.inCount = static_cast<std::uint16_t>(received_.size()); }

// The requested sizes are ignored; the record keeps those from the constructor or SetOutputRoom.
void FakePort::Open(PortRecord*& port, std::uint8_t index, std::uint16_t, std::uint16_t) {
  commError = commCode::None;
  ++current_->opens_;
  current_->openedIndex_ = index;
  current_->closed_ = false;
  port = &current_->record_;
}

void FakePort::Close(PortRecord*& port) {
  // The first close empties the reference, so a second one through it does nothing.
  if (port == nullptr) return;
  current_->closed_ = true;
  port = nullptr;
}

void FakePort::Send(PortRecord* port, std::uint8_t character) {
  if (port == nullptr) return;
  commError = commCode::None;
  if (OutputRoom(port) == 0) {
    PortReportError(port, commCode::BufferOverflow + commCode::Reported);
    return;
  }
  current_->sent_ += static_cast<char>(character);
  // With output held and room for 3, three bytes are taken and the fourth is dropped until the
  // count is reset. Without holding, the count stays as it was and room does not shrink.
  if (current_->hold_) ++port->outCount;
  // The hook runs last, so it sees the new byte both in the text and in the count.
  if (current_->onSend_) current_->onSend_(current_->sent_);
}

// Send has already passed the byte on, so there is nothing to start.
void FakePort::KickTransmitter(PortRecord*) {}

bool FakePort::CharReady(PortRecord* port) { return port != nullptr && !current_->received_.empty(); }

bool FakePort::CanSend(PortRecord* port) { return port != nullptr && OutputRoom(port) > 0; }

void FakePort::Receive(PortRecord* port, std::uint8_t& character) {
  commError = commCode::None;
  if (port == nullptr) return;
  if (current_->received_.empty()) {
    // 0xFF can also be a real byte; commError is what tells an empty queue from data.
    character = 0xFF;
    commError = commCode::BufferEmpty;
    return;
  }
  character = current_->received_.front();
  current_->received_.pop_front();
  current_->SyncInCount();
}

void FakePort::Peek(PortRecord* port, std::uint8_t& character, std::uint16_t position) {
  commError = commCode::None;
  if (port == nullptr) return;
  // Positions count from 1, the byte Receive would take next. With three bytes queued, 3 is the
  // last and 4 reports an empty buffer.
  if (position < 1 || position > current_->received_.size()) {
    character = 0xFF;
    commError = commCode::BufferEmpty;
    return;
  }
  character = current_->received_[position - 1];
}

std::uint8_t FakePort::ModemStatus(PortRecord* port) { return port ? port->msrShadow : 0; }

std::uint8_t FakePort::LineStatus(PortRecord* port) {
  if (port == nullptr) return 0;
  // Reading consumes the flags: a second call returns 0 unless something has set them in between.
  std::uint8_t flags = port->lsrFlags;
  port->lsrFlags = 0;
  return flags;
}

void FakePort::SetModemLines(PortRecord* port, bool dtr, bool rts) {
  if (port == nullptr) return;
  // A call that repeats the current state is logged too, so the log counts calls rather than
  // transitions.
  current_->linesSet_.push_back({dtr, rts});
  port->mcrShadow = static_cast<std::uint8_t>(mcrBit::Out2 | (dtr ? mcrBit::Dtr : 0) | (rts ? mcrBit::Rts : 0));
}

void FakePort::GetModemLines(PortRecord* port, bool& dtr, bool& rts) {
  if (port == nullptr) return;
  dtr = (port->mcrShadow & mcrBit::Dtr) != 0;
  rts = (port->mcrShadow & mcrBit::Rts) != 0;
}

void FakePort::BufferCounts(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree, std::uint16_t& inUsed,
                            std::uint16_t& outUsed) {
  if (port == nullptr) return;
  inUsed = port->inCount;
  // QueueReceive does not limit itself to inSize, so 5000 bytes queued against 4096 must give 0
  // free instead of a wrapped value.
  inFree = static_cast<std::uint16_t>(port->inSize > inUsed ? port->inSize - inUsed : 0);
  outUsed = port->outCount;
  outFree = OutputRoom(port);
}

void FakePort::Flush(PortRecord* port, bool receive, bool transmit) {
  if (port == nullptr) return;
  if (receive) {
    current_->received_.clear();
    current_->SyncInCount();
  }
  // Only the count is dropped; held bytes were logged when sent and remain in sent_.
  if (transmit) port->outCount = 0;
}

// A timed wait on the port (PortDrain) polls this; that is when the line
// takes whatever was queued.
bool FakePort::LineTakesQueuedBytes() {
  if (current_ == nullptr) return false;
  // The check receives no record, so it empties the fake's own. A record made with OpenedRecord
  // alone has PortNeverAbort and is not drained here.
  ++current_->drains_;
  current_->record_.outCount = 0;
  return false;
}
