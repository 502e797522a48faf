#pragma once
// A line as a TCP socket with much queued behaves for a caller who reads
// slowly: it takes bytes again as soon as the far end has read some, but
// poll shows it writable only once much of its queue has gone (here: never,
// its descriptor being a pipe's read end asked for POLLOUT). Full until
// `fullFor` has passed, then 100 bytes each time it is asked.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/lines/caller_line.h"

class SlowWire : public CallerLine {
 public:
  // What it took goes to `written`, which outlives it.
  SlowWire(std::string& written, std::chrono::milliseconds fullFor);
  ~SlowWire() override;
  SlowWire(const SlowWire&) = delete;
  SlowWire& operator=(const SlowWire&) = delete;

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  void Close() override;

  bool Closed() const { return closed_; }

 private:
  std::string& written_;
  std::chrono::steady_clock::time_point openAt_;
  int notWritable_[2] = {-1, -1};
  bool closed_ = false;
};
