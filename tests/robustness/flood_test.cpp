// Floods: random bytes from a remote caller at full speed at the search
// prompt, during the list and during chat, and the same pasted into the
// sysop's terminal. The door keeps its memory flat, and afterwards the
// sysop's Alt-X ends the run cleanly (during the list the door ends it
// itself: the file display takes no hot keys). 1 MB each here; scripts/soak
// sends 10 MB.

#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "door/node_files.h"
#include "tests/robustness/remote_call.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Where { Prompt, List, Chat, SysopPaste };

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::size_t FloodBytes() { return SoakMode() ? 10u << 20 : 1u << 20; }

// Random bytes; without CR where a CR would end what is being flooded (the
// prompt), printable only for a paste (a terminal's keys).
std::string Noise(std::size_t size, Where where, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    auto b = static_cast<std::uint8_t>(random());
    if (where == Where::SysopPaste) b = static_cast<std::uint8_t>(0x20 + b % 95);
    if (where == Where::Prompt && b == '\r') b = '.';
    c = static_cast<char>(b);
  }
  return bytes;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 128);
  for (char c : bytes) {
    out += c;
    if (c == '\xff') out += c;
  }
  return out;
}

struct FloodResult {
  std::string wrong;
  long rssBefore = 0, rssMost = 0;
  milliseconds floodTook{0}, endTook{0};
};

FloodResult Flood(Where where) {
  FloodResult result;
  RemoteCall call(where == Where::List ? 400 : 60, false);
  if (!call.GoTo(where == Where::Chat ? Moment::Chat : Moment::Prompt, milliseconds(0))) {
    result.wrong = call.Failure();
    return result;
  }
  result.rssBefore = result.rssMost = call.door.ResidentKb();
  if (where == Where::List) call.caller.Send("\r");
  const std::string noise = Noise(FloodBytes(), where, 7);
  std::atomic<bool> sent{false};
  const auto start = Clock::now();
  std::thread sender([&] {
    if (where == Where::SysopPaste) {
      call.door.SysopTypes(noise);
    } else {
      const std::string wire = Escaped(noise);
      for (std::size_t at = 0; at < wire.size();) {
        const ssize_t n = send(call.caller.Fd(), wire.data() + at, std::min<std::size_t>(65536, wire.size() - at),
                               MSG_NOSIGNAL);
        if (n <= 0) break;  // the door ended the call (the list's own end)
        at += static_cast<std::size_t>(n);
      }
    }
    sent = true;
  });
  while (!sent) {
    call.caller.Pump(milliseconds(20));
    const long rss = call.door.ResidentKb();
    if (rss > result.rssMost) result.rssMost = rss;
  }
  sender.join();
  result.floodTook = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  const auto since = Clock::now();
  // A key that finds the BIOS buffer full is dropped, as on a PC: the
  // sysop presses Alt-X again until the door ends.
  for (int i = 0; where != Where::List && i < 20 && call.door.Wait(milliseconds(1000)) < 0; ++i) {
    call.door.SysopTypes(kAltX);
  }
  std::set<int> statuses{0};
  result.wrong = call.Leftovers(statuses, since, milliseconds(20000));
  result.endTook = call.EndTook();
  return result;
}

class Floods : public testing::TestWithParam<Where> {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(Floods, MemoryStaysFlatAndTheRunEndsCleanly) {
  const FloodResult r = Flood(GetParam());
  EXPECT_EQ(r.wrong, "");
  // Ring buffers, a fixed staging area and reads of a bounded size: nothing
  // grows with the input, so even the 1 MB flood of the quick run stays
  // within 1 MB (a paste whose keys were all held once grew by twice its
  // size). A sanitizer's allocator keeps freed memory aside for a while.
  EXPECT_LT(r.rssMost - r.rssBefore, kSanitized ? 16 * 1024 : 1024)
      << r.rssBefore << " kB before, " << r.rssMost << " kB at most";
  static const char* const kNames[] = {"prompt", "list", "chat", "sysop paste"};
  const char* name = kNames[static_cast<int>(GetParam())];
  if (SoakMode()) {
    SoakReport(std::string("flood ") + name + ": " + std::to_string(FloodBytes()) + " bytes in " +
               std::to_string(r.floodTook.count()) + " ms, resident " + std::to_string(r.rssBefore) + " kB before, " +
               std::to_string(r.rssMost) + " kB at most; end " + std::to_string(r.endTook.count()) +
               " ms after the flood" + (r.wrong.empty() ? ", clean" : ", " + r.wrong));
  }
}

// A short burst of keys fills the line's staging area (the UART with its
// FIFO off, as the driver leaves it, takes one byte at a time); the room
// the door's reads make must bring the line back into the machine thread's
// watch, or nothing the caller sends later, its hang-up included, is seen.
TEST(FloodThenMore, TheKeysAfterABurstAndTheHangUpAreSeen) {
  signal(SIGPIPE, SIG_IGN);
  for (const bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "then a hang-up" : "then Enter");
    RemoteCall call(60, false);
    ASSERT_TRUE(call.GoTo(Moment::Prompt, milliseconds(0))) << call.Failure();
    // Backspaces change nothing in the empty field, so Enter still asks
    // for the whole list.
    const std::string burst(256 * 1024, '\b');
    std::atomic<bool> sent{false};
    std::thread sender([&] {
      // A door that stops reading takes no more: given up after 30 s.
      const auto until = Clock::now() + std::chrono::seconds(30);
      for (std::size_t at = 0; at < burst.size() && Clock::now() < until;) {
        const ssize_t n = send(call.caller.Fd(), burst.data() + at, burst.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          at += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
          pollfd p{call.caller.Fd(), POLLOUT, 0};
          poll(&p, 1, 100);
        } else {
          break;
        }
      }
      sent = true;
    });
    while (!sent) call.caller.Pump(milliseconds(20));
    sender.join();
    const auto since = Clock::now();
    std::set<int> statuses{0};
    if (hangUp) {
      call.caller.Close();
    } else {
      // The list, and the door's own end after it. A key that comes while
      // the door's receive buffer is full is lost, as on a PC: Enter is
      // pressed again until the list comes.
      bool closed = false;
      for (int i = 0; i < 120 && !closed; ++i) {
        call.caller.Send("\r");
        closed = call.caller.WaitForClose(milliseconds(500));
      }
      EXPECT_TRUE(closed) << call.caller.Data().size() << " bytes came";
    }
    EXPECT_EQ(call.Leftovers(statuses, since, milliseconds(60000)), "");
    const std::string drop = call.dir.Read("KVDOOR.1");
    ASSERT_GT(drop.size(), static_cast<std::size_t>(drop_file_layout::carrierLost));
    EXPECT_EQ(drop[drop_file_layout::carrierLost], hangUp ? 1 : 0);
  }
}

std::string CaseName(const testing::TestParamInfo<Where>& info) {
  static const char* const kNames[] = {"Prompt", "List", "Chat", "SysopPaste"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Where, Floods, testing::Values(Where::Prompt, Where::List, Where::Chat, Where::SysopPaste),
                         CaseName);

}  // namespace
