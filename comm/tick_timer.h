#pragma once
// Timed waits in ticks of the BIOS day counter (18.2 a second, back to 0 at
// midnight after kTicksPerDay). A timer is two counts kept by the caller.

#include <cstdint>

struct TickTimer {
  std::int32_t start = 0;   // tick count when started
  std::int32_t expiry = 0;  // start + length of the wait
};

// Start-up, after the port layer and the UART driver: binds the counter.
void TickTimerInit();

// A wait of `ticks`; longer than a day is cut to one day, a negative length
// is over at the first test.
void TickTimerStart(TickTimer& timer, std::int32_t ticks);

// True once the counter has passed the expiry. One midnight is allowed for;
// a timer first tested more than a day after its start gives no meaningful
// answer.
bool TickTimerDone(const TickTimer& timer);
