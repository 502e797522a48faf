#pragma once
// The ",utf8" option of any line: the caller's terminal is UTF-8. What the
// UART sends goes out as the UTF-8 of each byte's character, what the
// caller types comes in as code page 437; a DEL typed is Backspace (BS),
// and a clear screen also homes the cursor. The UART, and everything above
// it, sees code page 437 only; counts, flow control and the capture file
// are the program's bytes.

#include <memory>
#include <vector>

#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/held_input.h"
#include "platform/host/lines/utf8_codec.h"

class Utf8Line : public CallerLine {
 public:
  explicit Utf8Line(std::unique_ptr<CallerLine> wire);
  ~Utf8Line() override;
  Utf8Line(const Utf8Line&) = delete;
  Utf8Line& operator=(const Utf8Line&) = delete;

  std::string CallerPlace() const override { return wire_->CallerPlace(); }
  WaitResult WaitForCaller(const CallWait& wait, std::string& error) override {
    return wire_->WaitForCaller(wait, error);
  }

  // Never more than `room` bytes of code page 437, however the UTF-8 fell
  // into the wire's reads.
  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  // Counts the program's bytes: a byte is taken once its UTF-8 has begun to
  // go out; the rest of its sequence goes before anything else, and until
  // it has, nothing more is taken.
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool dtr, bool rts) override { wire_->SetOutputs(dtr, rts); }
  void SetFormat(const LineFormat& format) override { wire_->SetFormat(format); }
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  std::chrono::microseconds NextCheckIn() override { return wire_->NextCheckIn(); }
  void Close() override;

 private:
  bool Translating() const { return !wire_->TerminalTakesCp437(); }
  // Sends what is left of a character cut by a short write; true when
  // nothing is left.
  bool FlushTail();
  // How much of ESC[2J the output has matched after `byte`.
  static std::size_t NextClearMatch(std::size_t matched, std::uint8_t byte);

  std::unique_ptr<CallerLine> wire_;
  Utf8Decoder decoder_;
  HeldInput held_;
  std::vector<std::uint8_t> tail_;
  std::vector<std::uint8_t> encoded_;
  std::vector<std::size_t> ends_;  // where each byte's part of encoded_ ends
  std::vector<std::uint8_t> matchedAfter_;  // clearMatched_ once each byte is sent
  std::size_t clearMatched_ = 0;   // bytes of ESC[2J sent so far
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> decoded_;
  bool closed_ = false;
};
