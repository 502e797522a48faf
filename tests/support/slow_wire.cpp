/*
 * Write goes by a steady-clock deadline while AddPollFds offers a descriptor that does not turn
 * writable, so the user of the line has to retry Write without waiting for POLLOUT.
 */
#include "tests/support/slow_wire.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

SlowWire::SlowWire(std::string& written, std::chrono::milliseconds fullFor)
    : written_(written), openAt_(std::chrono::steady_clock::now() + fullFor) {
  if (pipe(notWritable_) != 0) notWritable_[0] = notWritable_[1] = -1;
}

SlowWire::~SlowWire() { SlowWire::Close(); }

std::size_t SlowWire::Read(std::uint8_t*, std::size_t) { return 0; }

std::size_t SlowWire::Write(const std::uint8_t* data, std::size_t size) {
  if (std::chrono::steady_clock::now() < openAt_) return 0;
  // 250 bytes need three calls: 100, 100 and 50.
  const std::size_t n = std::min<std::size_t>(size, 100);
  written_.append(reinterpret_cast<const char*>(data), n);
  return n;
}

ModemInputs SlowWire::Inputs() { return ModemInputs{true, true, true, false}; }

void SlowWire::AddPollFds(std::vector<pollfd>& fds, bool, bool wantWrite) {
  if (wantWrite && !closed_) fds.push_back(pollfd{notWritable_[0], POLLOUT, 0});
}

void SlowWire::Close() {
  // The destructor calls this again after an explicit Close; closing twice could hit descriptor
  // numbers reused since.
  if (closed_) return;
  closed_ = true;
  close(notWritable_[0]);
  close(notWritable_[1]);
}
