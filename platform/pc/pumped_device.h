#pragma once
// A device with an asynchronous side (a UART's line, for one). The machine
// thread, or Step() in manual mode, calls Pump, AddPollFds and NextPumpIn
// with no lock held; the device may take its own mutex and raise or lower
// IRQ lines, never the CPU lock.

#include <chrono>
#include <vector>

#include <poll.h>

class PumpedDevice {
 public:
  virtual ~PumpedDevice() = default;

  // Moves data between the device and its backend; never blocks.
  virtual void Pump() = 0;

  // Descriptors whose readiness should wake the machine thread (a backend's
  // socket, say). Appended to `fds`; events as for poll().
  virtual void AddPollFds(std::vector<pollfd>& fds) { (void)fds; }

  // How long the machine thread may sleep before this device needs Pump
  // again (a transmitter shifting bits at line speed); negative: no limit.
  virtual std::chrono::microseconds NextPumpIn() { return std::chrono::microseconds(-1); }

  // The program is about to wait for a key with nothing else to do (the
  // keyboard's idle wait). Called on the main line, no lock held; must not
  // block. A line that gathers output sends what it holds.
  virtual void OnIdle() {}
};
