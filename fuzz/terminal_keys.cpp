// The sysop terminal's key decoder on any stream of characters and ncurses
// key codes arriving at any pace: nothing is held back once the windows
// have run out, and how often the terminal's loop ticks the decoder while
// it waits never changes the keys (a tick only ends a window that has run
// out, which the tick before the next byte would do as well).
//
// Input: events of four bytes: the pause before it (low 7 bits, in 3 ms
// steps; the top bit makes it an ncurses key code), then the value, 24 bits
// little-endian (a key code's low 10 bits, or a character up to U+10FFFF).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/terminal_keys.h"

namespace {

using Clock = KeyDecoder::Clock;

struct Event {
  std::chrono::milliseconds pause;
  TerminalInput input;
};

// ticksBetween: how many ticks the loop gives the decoder in each pause.
std::vector<std::uint16_t> Decode(const std::vector<Event>& events, int ticksBetween) {
  KeyDecoder decoder;
  std::vector<std::uint16_t> keys;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  for (const Event& e : events) {
    for (int i = 1; i <= ticksBetween; ++i) decoder.Tick(now + e.pause * i / (ticksBetween + 1), keys);
    now += e.pause;
    decoder.Tick(now, keys);
    decoder.Feed(e.input, now, keys);
  }
  decoder.Tick(now + std::chrono::seconds(2), keys);
  FUZZ_CHECK(!decoder.Pending(), "held back after every window ran out");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  std::vector<Event> events;
  while (!in.AtEnd()) {
    const std::uint8_t head = in.Byte();
    std::uint32_t value = in.Byte();
    value |= static_cast<std::uint32_t>(in.Word()) << 8;
    const bool keyCode = (head & 0x80) != 0;
    events.push_back({std::chrono::milliseconds(3 * (head & 0x7F)),
                      TerminalInput{keyCode, keyCode ? value & 0x3FF : value % 0x110000}});
  }
  const std::vector<std::uint16_t> plain = Decode(events, 0);
  for (int ticks : {1, 7}) {
    FUZZ_CHECK(Decode(events, ticks) == plain, "ticks between bytes: " + std::to_string(ticks));
  }
  return 0;
}
