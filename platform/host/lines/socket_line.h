#pragma once
// A caller on a connected stream socket, raw bytes both ways. DCD (with DSR
// and CTS) is on while the connection is; the peer closing or resetting it,
// or a keepalive that fails, drops them. DTR has no wire here: lowering it
// changes nothing.

#include <string>

#include "platform/host/lines/caller_line.h"

class SocketLine : public CallerLine {
 public:
  enum class Ending {
    HangUp,    // our own caller: the rest goes out, then a clean close
    HandBack,  // the BBS's connection: our descriptor closes, the call stays
  };

  // Takes `fd` (a connected socket, or -1 until Connect). With HandBack the
  // socket options we change are put back at the end.
  SocketLine(int fd, Ending ending);
  ~SocketLine() override;
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  void Close() override;

 protected:
  // The caller came (the listening kind).
  void Connect(int fd);

 private:
  int fd_ = -1;
  bool hungUp_ = false;
  Ending ending_;
  int savedNoDelay_ = -1;
};

// TCP_NODELAY (output is gathered into large writes already; nothing should
// wait on Nagle); with `keepalive` also probes that drop a vanished caller
// within about two minutes. Returns the former TCP_NODELAY (-1: not TCP).
int TuneCallerSocket(int fd, bool keepalive);
