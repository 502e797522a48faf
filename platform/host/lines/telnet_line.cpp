#include "platform/host/lines/telnet_line.h"

#include <libtelnet.h>

#include <algorithm>
#include <chrono>

namespace {

namespace ascii {
constexpr std::uint8_t Nul = 0x00;
constexpr std::uint8_t Lf = 0x0A;
constexpr std::uint8_t Cr = 0x0D;
}  // namespace ascii

// What we do for the client (us) and let it do for us (him); every option
// not listed is refused by libtelnet.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// How long the end waits for the wire to take what is still pending.
constexpr auto kCloseFlushTime = std::chrono::seconds(2);

}  // namespace

TelnetLine::TelnetLine(std::unique_ptr<CallerLine> wire, Negotiation negotiation)
    : wire_(std::move(wire)), negotiation_(negotiation) {
  telnet_ = telnet_init(kOptions, &TelnetLine::OnEvent, 0, this);
  // A wire that is on already (a connection the BBS handed over) hears us
  // at once; a listening one after its caller came.
  if (wire_->CallerPlace().empty()) Offer();
}

TelnetLine::~TelnetLine() {
  TelnetLine::Close();
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetLine::Offer() {
  if (negotiation_ != Negotiation::Offer || telnet_ == nullptr) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  Flush();
}

WaitResult TelnetLine::WaitForCaller(const CallWait& wait, std::string& error) {
  const WaitResult result = wire_->WaitForCaller(wait, error);
  if (result == WaitResult::Answered) Offer();
  return result;
}

void TelnetLine::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& line = *static_cast<TelnetLine*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      line.TakeData(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND: {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(event->data.buffer);
      line.pending_.insert(line.pending_.end(), bytes, bytes + event->data.size);
      break;
    }
    default:
      // Commands (AYT, IP, BRK ...), refused options, subnegotiations and
      // protocol errors carry nothing for the program.
      break;
  }
}

void TelnetLine::TakeData(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    const bool pairOfCr = afterCr_ && (byte == ascii::Nul || byte == ascii::Lf);
    afterCr_ = byte == ascii::Cr;
    if (pairOfCr) continue;
    // Never more than the wire delivered, and Read asked it for no more
    // than the room.
    if (readCount_ < readRoom_) readTo_[readCount_++] = byte;
  }
}

bool TelnetLine::Flush() {
  while (pendingSent_ < pending_.size()) {
    const std::size_t taken = wire_->Write(pending_.data() + pendingSent_, pending_.size() - pendingSent_);
    if (taken == 0) return false;
    pendingSent_ += taken;
  }
  pending_.clear();
  pendingSent_ = 0;
  return true;
}

std::size_t TelnetLine::Read(std::uint8_t* data, std::size_t room) {
  Flush();
  if (room == 0) return 0;
  scratch_.resize(room);
  const std::size_t got = wire_->Read(scratch_.data(), room);
  if (got == 0) return 0;
  compressionGuard_.Filter(scratch_.data(), got);
  readTo_ = data;
  readCount_ = 0;
  readRoom_ = room;
  telnet_recv(telnet_, reinterpret_cast<const char*>(scratch_.data()), got);
  readTo_ = nullptr;
  // Answers to what the client asked go out at once.
  Flush();
  return readCount_;
}

std::size_t TelnetLine::Write(const std::uint8_t* data, std::size_t size) {
  if (!Flush()) return 0;
  telnet_send(telnet_, reinterpret_cast<const char*>(data), size);
  Flush();
  return size;
}

ModemInputs TelnetLine::Inputs() {
  Flush();
  return wire_->Inputs();
}

void TelnetLine::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  wire_->AddPollFds(fds, wantRead, wantWrite || pendingSent_ < pending_.size());
}

void TelnetLine::Close() {
  if (closed_) return;
  closed_ = true;
  const auto deadline = std::chrono::steady_clock::now() + kCloseFlushTime;
  while (!Flush()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> fds;
    wire_->AddPollFds(fds, false, true);
    if (fds.empty() || poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) break;
  }
  wire_->Close();
}
