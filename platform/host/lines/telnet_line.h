#pragma once
// Telnet over another line (a listening socket's caller, or a connection the
// BBS hands over). libtelnet takes the protocol out of the input and doubles
// 0xFF on output; a CR NUL or CR LF from the client arrives as one CR, which
// is what the program reads as Enter. Options: we will ECHO, SGA and BINARY
// and ask the client for BINARY and SGA; for a UTF-8 line (",utf8") we also
// will CHARSET, and offer UTF-8 or code page 437; anything else is refused.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/held_input.h"
#include "platform/host/lines/telnet_charset.h"
#include "platform/host/lines/telnet_input_guard.h"

struct telnet_t;
union telnet_event_t;

class TelnetLine : public CallerLine {
 public:
  enum class Negotiation {
    Offer,       // our own caller: we offer our options as soon as it is on
    AnswerOnly,  // the BBS negotiated already; we only answer the client
  };

  // With `charsets` the line translates for a UTF-8 terminal (a Utf8Line
  // above it does) and lets the terminal say which character set it shows.
  TelnetLine(std::unique_ptr<CallerLine> wire, Negotiation negotiation, bool charsets = false);
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  std::string CallerPlace() const override { return wire_->CallerPlace(); }
  // Once the caller is on and the line offers CHARSET, also waits (a short
  // while at most) for the terminal to choose, so that the program's first
  // bytes already go out as the terminal wants them.
  WaitResult WaitForCaller(const CallWait& wait, std::string& error) override;
  bool TerminalTakesCp437() const override { return takesCp437_; }

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  // Takes the whole chunk once what an earlier one left is out; 0 until then.
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool dtr, bool rts) override { wire_->SetOutputs(dtr, rts); }
  void SetFormat(const LineFormat& format) override { wire_->SetFormat(format); }
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  std::chrono::microseconds NextCheckIn() override { return wire_->NextCheckIn(); }
  void Close() override;

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Offer();
  WaitResult AwaitCharset(const CallWait& wait, std::string& error);
  void TakeData(const char* data, std::size_t size);
  void OnCharset(const std::uint8_t* data, std::size_t size);
  void SendCharset(std::uint8_t command, std::string_view names);
  // Sends what is pending; true when nothing is left.
  bool Flush();
  void AddPending(const std::uint8_t* bytes, std::size_t size);
  // So much is pending that the client is not read until it takes some.
  bool PendingFull() const;

  std::unique_ptr<CallerLine> wire_;
  Negotiation negotiation_;
  telnet_t* telnet_ = nullptr;
  // Escaped output the wire has not taken yet (replies to the client's
  // negotiation included); sent before anything else.
  std::vector<std::uint8_t> pending_;
  std::size_t pendingSent_ = 0;
  // Per option, where in pending_ our latest answer to its verbs starts
  // (plus one; 0: none pending).
  std::array<std::size_t, 256> lastReplyAt_{};
  // Data that came while no Read was asking (during the wait for the
  // terminal's choice).
  HeldInput early_;
  // Where Read puts the data that libtelnet hands back.
  std::uint8_t* readTo_ = nullptr;
  std::size_t readCount_ = 0;
  std::size_t readRoom_ = 0;
  TelnetInputGuard inputGuard_;
  bool charsets_ = false;
  CharsetRefusalWatch refusal_;
  bool requestOutstanding_ = false;  // our REQUEST awaits its answer
  bool charsetSettled_ = false;      // accepted, rejected or refused
  bool takesCp437_ = false;
  bool afterCr_ = false;  // the last data byte was CR: a NUL or LF next is its pair
  std::vector<std::uint8_t> scratch_;
  bool closed_ = false;
};
