// The end of a layered line (telnet, UTF-8): what it still holds reaches a
// wire that takes bytes again before poll shows it writable, as a TCP socket
// with much queued does for a caller who reads slowly.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/lines/caller_line.h"

namespace {

// Full until `fullFor` has passed, then 100 bytes each time it is asked;
// its descriptor (a pipe's read end, asked for POLLOUT) is never ready.
class SlowWire : public CallerLine {
 public:
  explicit SlowWire(std::chrono::milliseconds fullFor) : openAt_(std::chrono::steady_clock::now() + fullFor) {
    if (pipe(notWritable_) != 0) notWritable_[0] = notWritable_[1] = -1;
  }
  ~SlowWire() override { SlowWire::Close(); }
  std::size_t Read(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Write(const std::uint8_t* data, std::size_t size) override {
    if (std::chrono::steady_clock::now() < openAt_) return 0;
    const std::size_t n = std::min<std::size_t>(size, 100);
    written.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  ModemInputs Inputs() override { return ModemInputs{true, true, true, false}; }
  void AddPollFds(std::vector<pollfd>& fds, bool, bool wantWrite) override {
    if (wantWrite && !closed) fds.push_back(pollfd{notWritable_[0], POLLOUT, 0});
  }
  void Close() override {
    if (closed) return;
    closed = true;
    close(notWritable_[0]);
    close(notWritable_[1]);
  }

  std::string written;
  bool closed = false;

 private:
  std::chrono::steady_clock::time_point openAt_;
  int notWritable_[2];
};

TEST(CloseFlush, AWireThatTakesBytesBeforeItShowsWritableGetsAllThatIsHeld) {
  std::string held;
  for (int i = 0; i < 3000; ++i) held += static_cast<char>('a' + i % 26);
  SlowWire wire(std::chrono::milliseconds(300));
  std::size_t sent = 0;
  FlushThenClose(wire, [&] {
    while (sent < held.size()) {
      const std::size_t took = wire.Write(reinterpret_cast<const std::uint8_t*>(held.data()) + sent, held.size() - sent);
      if (took == 0) break;
      sent += took;
    }
    return held.size() - sent;
  });
  EXPECT_TRUE(wire.closed);
  EXPECT_EQ(wire.written.size(), held.size());
  EXPECT_TRUE(wire.written == held);
}

}  // namespace
