#include "platform/host/lines/telnet_line.h"

#include <libtelnet.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>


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
const telnet_telopt_t kOptionsWithCharset[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {kTelnetCharset, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// How long a caller's terminal may take to answer our CHARSET offer; one
// that does not answer gets UTF-8, as the line says. And how much of what
// it types meanwhile is kept before the wait gives up on the answer.
constexpr auto kCharsetWait = std::chrono::seconds(2);
constexpr std::size_t kEarlyInputLimit = 1024;
constexpr std::size_t kWaitReadSize = 256;

// Output the client has not taken yet beyond which the line stops reading
// it: each command it sends may want a reply, and one that never reads
// would otherwise have them pile up without end. A program's chunk doubled
// in full stays under it.
constexpr std::size_t kPendingReadLimit = 16 * 1024;

// libtelnet's reply to an option verb: IAC, WILL/WONT/DO/DONT, the option.
bool IsNegotiation(const std::uint8_t* bytes, std::size_t size) {
  return size == 3 && bytes[0] == TELNET_IAC && bytes[1] >= TELNET_WILL && bytes[1] <= TELNET_DONT;
}

}  // namespace

TelnetLine::TelnetLine(std::unique_ptr<CallerLine> wire, Negotiation negotiation, bool charsets)
    : wire_(std::move(wire)), negotiation_(negotiation), charsets_(charsets) {
  telnet_ = telnet_init(charsets_ ? kOptionsWithCharset : kOptions, &TelnetLine::OnEvent, 0, this);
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
  if (charsets_) telnet_negotiate(telnet_, TELNET_WILL, kTelnetCharset);
  Flush();
}

WaitResult TelnetLine::WaitForCaller(const CallWait& wait, std::string& error) {
  const WaitResult result = wire_->WaitForCaller(wait, error);
  if (result != WaitResult::Answered) return result;
  Offer();
  if (charsets_ && negotiation_ == Negotiation::Offer) return AwaitCharset(wait, error);
  return result;
}

WaitResult TelnetLine::AwaitCharset(const CallWait& wait, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + kCharsetWait;
  std::vector<pollfd> fds;
  std::uint8_t buffer[kWaitReadSize];
  while (!charsetSettled_ && early_.Size() < kEarlyInputLimit) {
    if (wait.cancelled && wait.cancelled()) return WaitResult::Cancelled;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    fds.clear();
    if (wait.wakeFd >= 0) fds.push_back(pollfd{wait.wakeFd, POLLIN, 0});
    wire_->AddPollFds(fds, !PendingFull(), pendingSent_ < pending_.size());
    if (fds.size() == (wait.wakeFd >= 0 ? 1u : 0u)) break;  // the caller has gone
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::min(left, wait.recheck).count()));
    if (ready < 0 && errno != EINTR) {
      error = std::string("poll: ") + std::strerror(errno);
      return WaitResult::Failed;
    }
    if (wait.wakeFd >= 0 && (fds[0].revents & POLLIN)) {
      std::uint64_t count = 0;
      // Only a nudge to look at `cancelled`; another reader may take it first.
      [[maybe_unused]] const ssize_t n = read(wait.wakeFd, &count, sizeof count);
    }
    Flush();
    const std::size_t got = PendingFull() ? 0 : wire_->Read(buffer, sizeof buffer);
    if (got > 0) {
      const std::size_t kept = inputGuard_.Filter(buffer, got);
      if (refusal_.Saw(buffer, kept)) charsetSettled_ = true;
      telnet_recv(telnet_, reinterpret_cast<const char*>(buffer), kept);
      Flush();
    }
    if (!wire_->Inputs().dcd) break;
  }
  return WaitResult::Answered;
}

void TelnetLine::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& line = *static_cast<TelnetLine*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      line.TakeData(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      line.AddPending(reinterpret_cast<const std::uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_DO:
      // The terminal lets us choose: we ask, unless we are asking already.
      if (event->neg.telopt == kTelnetCharset && !line.requestOutstanding_) {
        line.requestOutstanding_ = true;
        line.SendCharset(charset::Request, OfferedCharsets());
      }
      break;
    case TELNET_EV_DONT:
      // Turned down after it was on; a first offer turned down shows in
      // refusal_ only.
      if (event->neg.telopt == kTelnetCharset) line.charsetSettled_ = true;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event->sub.telopt == kTelnetCharset) {
        line.OnCharset(reinterpret_cast<const std::uint8_t*>(event->sub.buffer), event->sub.size);
      }
      break;
    default:
      // Commands (AYT, IP, BRK ...), refused options, subnegotiations and
      // protocol errors carry nothing for the program.
      break;
  }
}

void TelnetLine::SendCharset(std::uint8_t command, std::string_view names) {
  std::string payload(1, static_cast<char>(command));
  payload += names;
  telnet_subnegotiation(telnet_, kTelnetCharset, payload.data(), payload.size());
}

void TelnetLine::OnCharset(const std::uint8_t* data, std::size_t size) {
  if (!charsets_ || size == 0) return;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0]) {
    case charset::Request: {
      // Both sides asking at once: the side that offered the option (we,
      // the server) keeps its own question, and the terminal answers it.
      if (requestOutstanding_) {
        SendCharset(charset::Rejected, {});
        return;
      }
      const CharsetChoice choice = ChooseCharset(rest);
      if (choice.charset == Charset::Unknown) {
        SendCharset(charset::Rejected, {});
      } else {
        SendCharset(charset::Accepted, choice.name);
        takesCp437_ = choice.charset == Charset::Cp437;
      }
      charsetSettled_ = true;
      return;
    }
    case charset::Accepted:
      if (!requestOutstanding_) return;
      requestOutstanding_ = false;
      charsetSettled_ = true;
      if (const Charset chosen = CharsetNamed(rest); chosen != Charset::Unknown) {
        takesCp437_ = chosen == Charset::Cp437;
      }
      return;
    case charset::Rejected:
      requestOutstanding_ = false;
      charsetSettled_ = true;
      return;
    case charset::TtableIs:
      // We asked for no translation table and take none.
      SendCharset(charset::TtableRejected, {});
      return;
    default:
      return;
  }
}

void TelnetLine::TakeData(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    const bool pairOfCr = afterCr_ && (byte == ascii::Nul || byte == ascii::Lf);
    afterCr_ = byte == ascii::Cr;
    if (pairOfCr) continue;
    if (readTo_ == nullptr) {
      early_.Add(&byte, 1);
      continue;
    }
    // Never more than the wire delivered, and Read asked it for no more
    // than the room.
    if (readCount_ < readRoom_) readTo_[readCount_++] = byte;
  }
}

void TelnetLine::AddPending(const std::uint8_t* bytes, std::size_t size) {
  if (IsNegotiation(bytes, size)) {
    // The same answer for the same option still waiting to go out says it
    // all again: a client repeating a question gets it once.
    std::size_t& at = lastReplyAt_[bytes[2]];
    if (at > pendingSent_ && std::equal(bytes, bytes + size, pending_.begin() + static_cast<std::ptrdiff_t>(at - 1))) {
      return;
    }
    at = pending_.size() + 1;
  }
  pending_.insert(pending_.end(), bytes, bytes + size);
}

bool TelnetLine::PendingFull() const { return pending_.size() - pendingSent_ >= kPendingReadLimit; }

bool TelnetLine::Flush() {
  while (pendingSent_ < pending_.size()) {
    const std::size_t taken = wire_->Write(pending_.data() + pendingSent_, pending_.size() - pendingSent_);
    if (taken == 0) return false;
    pendingSent_ += taken;
  }
  if (!pending_.empty()) lastReplyAt_.fill(0);
  pending_.clear();
  pendingSent_ = 0;
  return true;
}

std::size_t TelnetLine::Read(std::uint8_t* data, std::size_t room) {
  Flush();
  const std::size_t early = early_.Take(data, room);
  if (early == room || PendingFull()) return early;
  data += early;
  room -= early;
  scratch_.resize(room);
  const std::size_t got = wire_->Read(scratch_.data(), room);
  if (got == 0) return early;
  const std::size_t kept = inputGuard_.Filter(scratch_.data(), got);
  readTo_ = data;
  readCount_ = 0;
  readRoom_ = room;
  telnet_recv(telnet_, reinterpret_cast<const char*>(scratch_.data()), kept);
  readTo_ = nullptr;
  // Answers to what the client asked go out at once.
  Flush();
  return early + readCount_;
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
  early_.AddPollFd(fds, wantRead);
  wire_->AddPollFds(fds, wantRead && !PendingFull(), wantWrite || pendingSent_ < pending_.size());
}

void TelnetLine::Close() {
  if (closed_) return;
  closed_ = true;
  FlushThenClose(*wire_, [this] {
    Flush();
    return pending_.size() - pendingSent_;
  });
}
