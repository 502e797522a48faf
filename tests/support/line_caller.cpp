/*
 * Plays the caller's end of a line over TCP, a device path or a descriptor handed in. Connect and
 * OpenPath both finish in Adopt, which starts a fresh call and makes the descriptor non-blocking.
 * Pump does the reading: it keeps the bytes as they came in raw_ and puts the caller's text in
 * data_, after Decode has taken out telnet commands when telnet is on. Replies to those commands
 * are sent from within Pump, so negotiation advances only while a test is pumping or waiting.
 */
#include "tests/support/line_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "tests/support/write_all.h"

namespace {

namespace telnet {
// The four verbs are the contiguous values 251 to 254, just below Iac; Decode relies on that to
// recognise them with one comparison.
constexpr std::uint8_t Iac = 255;
constexpr std::uint8_t Dont = 254;
constexpr std::uint8_t Do = 253;
constexpr std::uint8_t Wont = 252;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Se = 240;
constexpr std::uint8_t Binary = 0;
constexpr std::uint8_t Echo = 1;
constexpr std::uint8_t Sga = 3;
}  // namespace telnet

const char* VerbName(std::uint8_t verb) {
  switch (verb) {
    case telnet::Will: return "WILL";
    case telnet::Wont: return "WONT";
    case telnet::Do: return "DO";
    case telnet::Dont: return "DONT";
  }
  return "?";
}

}  // namespace

LineCaller::~LineCaller() { Close(); }

void LineCaller::Close() {
  if (fd_ >= 0) close(fd_);
  // Clearing the descriptor keeps a repeated Close, as from Adopt or the destructor, from closing
  // a number since reused.
  fd_ = -1;
}

bool LineCaller::Connect(const std::string& host, int port, bool telnet, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // inet_pton takes a numeric IPv4 address and resolves no names, so "localhost" fails at once.
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt gets a new socket, because one whose connect failed cannot be relied on for
    // another. The retries give a listener time to come up.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const int one = 1;
      // Without this, small writes such as single keys could be held back to be merged with later
      // ones.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Adopt(fd, telnet);
      return true;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool LineCaller::OpenPath(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // O_NOCTTY keeps a terminal opened here from becoming the test's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      termios modes{};
      if (tcgetattr(fd, &modes) == 0) {
        // Raw mode turns off echo, line buffering and CR/LF translation, so bytes pass unchanged.
        // A path that is no terminal fails tcgetattr and is used as it is.
        cfmakeraw(&modes);
        tcsetattr(fd, TCSANOW, &modes);
      }
      Adopt(fd, false);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void LineCaller::Adopt(int fd, bool telnet) {
  // The old descriptor must be closed before its number is overwritten. From here on the new one
  // belongs to this object.
  Close();
  fd_ = fd;
  telnet_ = telnet;
  closed_ = false;
  // A new call: what the last one received is not this one's.
  raw_.clear();
  data_.clear();
  commands_.clear();
  state_ = 0;
  answered_.clear();
  // Pump reads until EAGAIN, so on a blocking descriptor it would hang once the waiting bytes were
  // consumed.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

bool LineCaller::Send(std::string_view bytes) {
  if (!telnet_) return SendRaw(bytes);
  std::string escaped;
  for (char c : bytes) {
    escaped += c;
    // A data byte 255 is doubled so that the far end does not take it for a command: 41 FF 42 goes
    // out as 41 FF FF 42.
    if (static_cast<std::uint8_t>(c) == telnet::Iac) escaped += c;
  }
  return SendRaw(escaped);
}

bool LineCaller::SendRaw(std::string_view bytes) { return fd_ >= 0 && WriteAll(fd_, bytes); }

void LineCaller::Answer(std::uint8_t verb, std::uint8_t option) {
  commands_.push_back(std::string(VerbName(verb)) + " " + std::to_string(option));
  // Verb and option share one key: DO 1 is 253 * 256 + 1 = 64769. A repeated request is still
  // logged above but gets no second reply, which keeps two ends from answering each other
  // endlessly.
  const std::uint16_t key = static_cast<std::uint16_t>(verb << 8 | option);
  if (std::find(answered_.begin(), answered_.end(), key) != answered_.end()) return;
  answered_.push_back(key);
  std::uint8_t reply;
  if (verb == telnet::Will) {
    const bool wanted = option == telnet::Echo || option == telnet::Sga || option == telnet::Binary;
    reply = wanted ? telnet::Do : telnet::Dont;
  } else if (verb == telnet::Do) {
    // Echo is accepted from the far end but not offered by this one, so WILL 1 is answered DO 1
    // while DO 1 is answered WONT 1.
    const bool offered = option == telnet::Binary || option == telnet::Sga;
    reply = offered ? telnet::Will : telnet::Wont;
  } else {
    return;  // WONT and DONT need no answer from a client that asked nothing
  }
  const char answer[3] = {static_cast<char>(telnet::Iac), static_cast<char>(reply), static_cast<char>(option)};
  SendRaw(std::string_view(answer, 3));
}

void LineCaller::Decode(std::uint8_t byte) {
  // States: 0 text, 1 after IAC, 2 awaiting the option, 3 inside a subnegotiation, 4 after IAC
  // inside one. The state outlives the call, so a command split between reads still decodes. FF FB
  // 01 goes through 1 and 2, then Answer replies FF FD 01.
  switch (state_) {
    case 0:
      if (byte == telnet::Iac) {
        state_ = 1;
      } else {
        data_ += static_cast<char>(byte);
      }
      return;
    case 1:
      if (byte == telnet::Iac) {
        data_ += static_cast<char>(byte);
        state_ = 0;
      } else if (byte >= telnet::Will) {
        verb_ = byte;
        state_ = 2;
      } else if (byte == telnet::Sb) {
        state_ = 3;
      } else {
        commands_.push_back("CMD " + std::to_string(byte));
        state_ = 0;
      }
      return;
    case 2:
      Answer(verb_, byte);
      state_ = 0;
      return;
    case 3:
      if (byte == telnet::Iac) state_ = 4;
      return;
    default:
      // Only IAC SE ends the subnegotiation; another byte after IAC, such as a doubled 255,
      // returns to skipping its content.
      state_ = byte == telnet::Se ? 0 : 3;
      return;
  }
}

bool LineCaller::Pump(std::chrono::milliseconds wait) {
  if (fd_ < 0 || closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(wait.count()));
  // Silence and a failed poll both count as a line still open; true does not mean that bytes
  // arrived.
  if (ready <= 0) return true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      raw_.append(buffer, static_cast<std::size_t>(n));
      for (ssize_t i = 0; i < n; ++i) {
        const auto byte = static_cast<std::uint8_t>(buffer[i]);
        if (telnet_) {
          Decode(byte);
        } else {
          data_ += static_cast<char>(byte);
        }
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // End of file, a reset, or EIO from a pty whose far end is gone.
    closed_ = true;
    return false;
  }
}

bool LineCaller::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (data_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The Pump that found the end may have stored the last bytes first, so the text is searched
    // once more.
    if (!Pump(std::chrono::milliseconds(50))) return data_.find(text) != std::string::npos;
  }
  return true;
}

bool LineCaller::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!closed_) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The result can be ignored because Pump records the end in closed_. Text arriving meanwhile
    // stays in data_ for a later WaitFor.
    Pump(std::chrono::milliseconds(50));
  }
  return true;
}
