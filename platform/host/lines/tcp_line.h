#pragma once
// tcp:HOST:PORT (and, under the telnet layer, telnet:HOST:PORT): listens
// there and answers one caller. Once the caller is on, the listening socket
// closes, so a second connection is refused at once and nobody joins the
// call.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/lines/socket_line.h"

class ListeningLine : public SocketLine {
 public:
  // Binds and listens; none, with the reason in `error`, when the address
  // is bad or taken. Port 0 takes any free port (CallerPlace tells which).
  static std::unique_ptr<ListeningLine> Listen(const std::string& host, std::uint16_t port, std::string& error);
  ~ListeningLine() override;

  std::string CallerPlace() const override { return place_; }
  WaitResult WaitForCaller(const CallWait& wait, std::string& error) override;
  void Close() override;

 private:
  ListeningLine(int listener, std::string place);

  int listener_;
  std::string place_;  // "127.0.0.1:2323", "[::1]:2323"
};
