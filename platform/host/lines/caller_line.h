#pragma once
// The host side's lines: a HostLine that may first have to wait for its
// caller (a listening socket, a pty nobody has opened yet) and that is ended
// explicitly, because the machine that owns it through the UART may outlive
// the run.

#include <chrono>
#include <functional>
#include <string>

#include "platform/pc/host_line.h"

// What a line that answers a call is given while it waits.
struct CallWait {
  // Readable when the wait should ask `cancelled` at once (a signal came);
  // -1 for none.
  int wakeFd = -1;
  // The sysop or a signal gave up waiting. Asked when wakeFd is readable and
  // at least every `recheck` (a key at the sysop's keyboard has no
  // descriptor of its own).
  std::function<bool()> cancelled;
  std::chrono::milliseconds recheck{55};
};

enum class WaitResult { Answered, Cancelled, Failed };

class CallerLine : public HostLine {
 public:
  // Where a caller reaches the line ("/tmp/node1", "127.0.0.1:2323"), for
  // the waiting message; empty for a line that waits for nobody (the call
  // is on when it opens).
  virtual std::string CallerPlace() const { return {}; }

  // Blocks until the caller is on (Answered) or the wait is given up. On
  // Failed, `error` says why. A line whose call is on answers at once.
  virtual WaitResult WaitForCaller(const CallWait& wait, std::string& error) {
    (void)wait;
    (void)error;
    return WaitResult::Answered;
  }

  // The caller's terminal has said that it shows code page 437 as it is
  // (telnet's CHARSET): a line that translates for a UTF-8 terminal leaves
  // the bytes alone then.
  virtual bool TerminalTakesCp437() const { return false; }

  // Ends the line's part in the call: what it still holds for the caller
  // goes out (for a short while at most), then the descriptors close as the
  // kind of line says (a caller of our own is hung up cleanly, one the BBS
  // handed over is left connected). Called once the machine thread has
  // stopped; idempotent; the destructor does it too.
  virtual void Close() = 0;
};

// A line layered on another (telnet, UTF-8) ends by giving `wire` what it
// still holds: `flush` hands the wire what it takes and says how many bytes
// are still held. It is called until that is 0, waiting for the wire to
// take more, until the wire has taken nothing for 2 s (10 s at most); then
// the wire is closed.
void FlushThenClose(CallerLine& wire, const std::function<std::size_t()>& flush);

// Waits until `fd` shows one of `events` (Answered), the wait is cancelled,
// or poll fails (Failed, with errno's text in `error`).
WaitResult WaitForEvents(int fd, short events, const CallWait& wait, std::string& error);
