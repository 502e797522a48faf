#pragma once
// The caller's end of a remote call, for end-to-end tests: a connected
// socket, a pty path opened as a terminal program would, or a descriptor the
// test made. It keeps every byte that arrived (raw), and for a telnet line
// the data with the protocol taken out, answering the door's negotiation as
// a plain terminal client would. Written for the tests, independent of the
// door's own telnet code.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LineCaller {
 public:
  LineCaller() = default;
  ~LineCaller();
  LineCaller(const LineCaller&) = delete;
  LineCaller& operator=(const LineCaller&) = delete;

  // Connects to host:port, trying again until the door listens or the
  // timeout passes. With `telnet` the stream is decoded and answered.
  bool Connect(const std::string& host, int port, bool telnet,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Opens a pty link (pty:PATH) once it exists, raw, as a terminal program.
  bool OpenPath(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Takes over a descriptor the test made (a socketpair end, a pty master).
  // Each of these starts a new call: what came before is forgotten.
  void Adopt(int fd, bool telnet);

  // Sends the bytes as the caller typed them; on telnet 0xFF is doubled.
  bool Send(std::string_view bytes);
  // Sends the bytes exactly as given (IAC sequences of the test's own).
  bool SendRaw(std::string_view bytes);

  // Reads what has arrived within `wait`; false once the far end closed.
  bool Pump(std::chrono::milliseconds wait);
  // Pumps until the data holds `text` (true) or the timeout passed.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Pumps until the far end closes (true) or the timeout passed.
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // The data as the caller's terminal shows it (telnet taken out) and the
  // bytes as they came off the wire.
  const std::string& Data() const { return data_; }
  const std::string& Raw() const { return raw_; }
  // Telnet commands the door sent, as "WILL 1", "DO 3", ...
  const std::vector<std::string>& Commands() const { return commands_; }
  bool Closed() const { return closed_; }

  void Close();
  int Fd() const { return fd_; }

 private:
  void Decode(std::uint8_t byte);
  void Answer(std::uint8_t verb, std::uint8_t option);

  int fd_ = -1;
  bool telnet_ = false;
  bool closed_ = false;
  std::string raw_;
  std::string data_;
  std::vector<std::string> commands_;
  // Telnet decoder: 0 data, 1 after IAC, 2 after IAC verb, 3 in a
  // subnegotiation, 4 IAC inside one.
  int state_ = 0;
  std::uint8_t verb_ = 0;
  // Options this caller has agreed to, so each is answered once.
  std::vector<std::uint16_t> answered_;
};
