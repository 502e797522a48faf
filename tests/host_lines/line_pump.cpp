/*
 * Moves test data through a HostLine by trying Read or Write first and sleeping in poll() only
 * when that was not enough. The deadline is fixed once for each call, so slow progress does not
 * extend it. Reading also ends when the carrier drops, while writing watches only the deadline.
 * FillLine does not wait at all and stops at the first short write.
 */
#include "tests/host_lines/line_pump.h"

#include <poll.h>

#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for what the line asks poll() to watch, or its own next check.
void WaitOnLine(HostLine& line, bool wantRead, bool wantWrite, Clock::time_point until) {
  std::vector<pollfd> fds;
  line.AddPollFds(fds, wantRead, wantWrite);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  const auto next = line.NextCheckIn();
  // The cast cuts fractions off, so a check due in 0.4 ms would become a poll of 0 ms and the
  // caller would spin. The added millisecond wakes it just after the check is due. A negative
  // count sets no limit.
  if (next.count() >= 0) left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(next) + std::chrono::milliseconds(1));
  // The deadline may have passed since the caller looked, and poll() takes a negative timeout as
  // waiting forever.
  if (left.count() < 0) left = std::chrono::milliseconds(0);
  // A line with nothing to poll gets asked again after a short while, as the
  // UART asks a line at its next pump.
  if (fds.empty()) left = std::min(left, std::chrono::milliseconds(10));
  poll(fds.data(), fds.size(), static_cast<int>(left.count()));
}

}  // namespace

std::string ReadLine(HostLine& line, std::size_t count, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  std::string got;
  std::uint8_t buffer[4096];
  while (got.size() < count && Clock::now() < until) {
    const std::size_t n = line.Read(buffer, std::min(sizeof buffer, count - got.size()));
    got.append(reinterpret_cast<const char*>(buffer), n);
    if (n > 0) continue;
    // The carrier is looked at only after an empty read, so bytes sent just before a hang-up are
    // still collected.
    if (!line.Inputs().dcd) break;
    WaitOnLine(line, true, false, until);
  }
  return got;
}

bool WriteLine(HostLine& line, std::string_view bytes, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (Clock::now() >= until) return false;
    sent += line.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sent, bytes.size() - sent);
    if (sent < bytes.size()) WaitOnLine(line, false, true, until);
  }
  return true;
}

std::size_t FillLine(HostLine& line, std::size_t limit, std::size_t first) {
  constexpr std::size_t kChunk = 4096;
  std::size_t sent = 0;
  while (sent < limit) {
    const std::string chunk = Pattern(first + sent, std::min(kChunk, limit - sent));
    const std::size_t n = line.Write(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    sent += n;
    if (n < chunk.size()) break;
  }
  return sent;
}

bool WaitForCarrierDrop(HostLine& line, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  std::uint8_t buffer[4096];
  while (line.Inputs().dcd) {
    if (Clock::now() >= until) return false;
    // Input is read and thrown away, so unread bytes cannot hide the end of the call behind them.
    if (line.Read(buffer, sizeof buffer) == 0) WaitOnLine(line, true, false, until);
  }
  return true;
}

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

std::string Pattern(std::size_t first, std::size_t count) {
  // A hash of the position: a lost, doubled or swapped run of any length
  // shows.
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    // Positions 0, 1 and 2 give 00h, 9Eh and 3Ch. A plain byte counter would repeat every 256
    // positions and hide a lost run of that length.
    bytes[i] = static_cast<char>((static_cast<std::uint32_t>(first + i) * 2654435761u) >> 24);
  }
  return bytes;
}
