#pragma once
// What a UART's line side is wired to: a host serial port, a pty, a telnet
// or TCP socket, an inherited descriptor, the door's own standard streams,
// or a test's script. The UART (platform/pc/uart16550.h) owns its line.
//
// Threading: a line is called only from the machine thread (Step() in
// manual mode), with no lock held, and from the UART's destructor after the
// machine has stopped. No call blocks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <poll.h>

enum class LineParity : std::uint8_t { None, Odd, Even, Mark, Space };

// The frame the program set in LCR and the divisor latch.
struct LineFormat {
  std::uint16_t divisor = 12;       // 115200 / divisor baud; 0 reads as 65536
  std::uint8_t dataBits = 8;        // 5-8
  std::uint8_t stopBits = 1;        // 1 or 2 (1.5 with five data bits counts as 2)
  LineParity parity = LineParity::None;
  bool breakOn = false;             // LCR bit 6: the line held at space

  // Bits per second for the divisor.
  std::uint32_t Baud() const { return divisor == 0 ? 115200u / 65536u : 115200u / divisor; }
  // Start, data, parity and stop bits of one character.
  int FrameBits() const { return 1 + dataBits + (parity == LineParity::None ? 0 : 1) + stopBits; }
  bool operator==(const LineFormat&) const = default;
};

// The modem's status lines as the UART's MSR inputs see them.
struct ModemInputs {
  bool dcd = false;  // carrier detect
  bool dsr = false;
  bool cts = false;
  bool ri = false;   // ring indicator
  bool operator==(const ModemInputs&) const = default;
};

class HostLine {
 public:
  virtual ~HostLine() = default;

  // Bytes from the caller that are here now, at most `room` of them; 0 when
  // none has come (or the line has hung up).
  virtual std::size_t Read(std::uint8_t* data, std::size_t room) = 0;

  // Takes what the host can take now and returns how many bytes that was.
  // Fewer than `size` (0 included) means the host is full: the UART keeps
  // the rest and asks again when AddPollFds' descriptor is writable. A line
  // that has hung up takes every byte and drops it, so a caller who hangs up
  // never stalls the program.
  virtual std::size_t Write(const std::uint8_t* data, std::size_t size) = 0;

  // DCD, DSR, CTS and RI as they are now.
  virtual ModemInputs Inputs() = 0;

  // DTR and RTS from MCR (both off in loopback).
  virtual void SetOutputs(bool dtr, bool rts) {
    (void)dtr;
    (void)rts;
  }

  // The frame from LCR and the divisor latch; called when either changes.
  virtual void SetFormat(const LineFormat& format) { (void)format; }

  // Descriptors for the machine thread's poll: readable when `wantRead` (the
  // UART has room for more), writable when `wantWrite` (the UART holds bytes
  // that Write did not take).
  virtual void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
    (void)fds;
    (void)wantRead;
    (void)wantWrite;
  }

  // When the line wants to be asked again even if no descriptor is ready (a
  // tty's modem lines, which no descriptor reports); negative: no need.
  virtual std::chrono::microseconds NextCheckIn() { return std::chrono::microseconds(-1); }
};
