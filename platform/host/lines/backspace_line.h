#pragma once
// The ",del=bs" option: the caller's terminal sends DEL (127) for its
// Backspace key, as Linux terminal programs do, where the door takes BS
// (Ctrl-H). Every DEL from the caller reaches the program as BS; everything
// else passes as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host/lines/caller_line.h"

// Each DEL of the `count` bytes at `data` made BS.
inline void DelToBackspace(std::uint8_t* data, std::size_t count) {
  constexpr std::uint8_t kDel = 0x7F;
  constexpr std::uint8_t kBackspace = 0x08;
  std::replace(data, data + count, kDel, kBackspace);
}

class BackspaceLine : public CallerLine {
 public:
  explicit BackspaceLine(std::unique_ptr<CallerLine> wire) : wire_(std::move(wire)) {}

  std::string CallerPlace() const override { return wire_->CallerPlace(); }
  WaitResult WaitForCaller(const CallWait& wait, std::string& error) override {
    return wire_->WaitForCaller(wait, error);
  }
  bool TerminalTakesCp437() const override { return wire_->TerminalTakesCp437(); }

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override { return wire_->Write(data, size); }
  ModemInputs Inputs() override { return wire_->Inputs(); }
  void SetOutputs(bool dtr, bool rts) override { wire_->SetOutputs(dtr, rts); }
  void SetFormat(const LineFormat& format) override { wire_->SetFormat(format); }
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override {
    wire_->AddPollFds(fds, wantRead, wantWrite);
  }
  std::chrono::microseconds NextCheckIn() override { return wire_->NextCheckIn(); }
  void Close() override { wire_->Close(); }

 private:
  std::unique_ptr<CallerLine> wire_;
};
