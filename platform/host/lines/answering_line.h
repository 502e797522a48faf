#pragma once
// A line that takes its call when the program first raises DTR, as a modem
// answers when the computer is ready: until then the UART sees no carrier,
// hears nothing and what it sends is lost, and the line beneath is left
// alone (it may be waiting for its caller on the main line meanwhile).
//
// Threading: the HostLine calls come from the machine thread, as for every
// line; Answered is called once from the main line after the line beneath
// has taken its call, and from then on the calls go through to it. The
// frame and modem outputs the program set before that are handed down at
// the first call after it.

#include <atomic>
#include <memory>
#include <optional>

#include "platform/host/lines/caller_line.h"

class AnsweringLine : public CallerLine {
 public:
  explicit AnsweringLine(std::unique_ptr<CallerLine> line) : line_(std::move(line)) {}

  // The line beneath, for the main line to answer on before Answered.
  CallerLine& Beneath() { return *line_; }
  // The call is on: the machine thread may use the line beneath from now.
  void Answered() { answered_.store(true, std::memory_order_release); }
  bool IsAnswered() const { return answered_.load(std::memory_order_acquire); }

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetFormat(const LineFormat& format) override;
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  std::chrono::microseconds NextCheckIn() override;

  std::string CallerPlace() const override { return line_->CallerPlace(); }
  WaitResult WaitForCaller(const CallWait& wait, std::string& error) override {
    return line_->WaitForCaller(wait, error);
  }
  bool TerminalTakesCp437() const override { return line_->TerminalTakesCp437(); }
  void Close() override { line_->Close(); }

 private:
  // True once the call is on, after handing down what was set before it.
  bool Through();

  std::unique_ptr<CallerLine> line_;
  std::atomic<bool> answered_{false};
  // Machine thread only.
  bool handedDown_ = false;
  std::optional<LineFormat> format_;
  struct Outputs {
    bool dtr = false;
    bool rts = false;
  };
  std::optional<Outputs> outputs_;
};
