// The end of a layered line (telnet, UTF-8): what it still holds reaches a
// wire that takes bytes again before poll shows it writable, as a TCP socket
// with much queued does for a caller who reads slowly.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/host/lines/caller_line.h"
#include "tests/support/slow_wire.h"

namespace {

TEST(CloseFlush, AWireThatTakesBytesBeforeItShowsWritableGetsAllThatIsHeld) {
  std::string held;
  for (int i = 0; i < 3000; ++i) held += static_cast<char>('a' + i % 26);
  std::string written;
  SlowWire wire(written, std::chrono::milliseconds(300));
  std::size_t sent = 0;
  FlushThenClose(wire, [&] {
    while (sent < held.size()) {
      const std::size_t took = wire.Write(reinterpret_cast<const std::uint8_t*>(held.data()) + sent, held.size() - sent);
      if (took == 0) break;
      sent += took;
    }
    return held.size() - sent;
  });
  EXPECT_TRUE(wire.Closed());
  EXPECT_EQ(written.size(), held.size());
  EXPECT_TRUE(written == held);
}

}  // namespace
