#pragma once
// A HostLine run by a test: what the caller "sends" is queued by the test,
// what the UART writes is collected, and the modem lines, the host's room
// for output and a hang-up are set by hand. The UART owns the line; the test
// keeps a ScriptedLine::Handle to the same state.
//
// Like every line it is called from Pump (Step() in manual mode), so a test
// that feeds bytes steps the machine before it looks at the UART.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/host_line.h"

class ScriptedLine : public HostLine {
 public:
  struct State {
    std::mutex mutex;
    std::deque<std::uint8_t> incoming;   // from the caller, not yet read by the UART
    std::string written;                 // everything Write took, in order
    std::size_t writeCalls = 0;          // Write calls that took at least one byte
    std::size_t room = SIZE_MAX;         // bytes the host takes before it is full
    ModemInputs inputs{true, true, true, false};
    bool hungUp = false;                 // from then on Write drops, Read gives nothing
    bool farEndClosed = false;           // the next Read finds the caller gone
    bool resetOnWrite = false;           // the next Write finds the caller gone
    bool dtr = false, rts = false;
    int outputChanges = 0;               // SetOutputs calls
    LineFormat format;
    int formatChanges = 0;               // SetFormat calls
    // Every SetFormat in order, with how many bytes had been written then.
    struct FormatChange {
      LineFormat format;
      std::size_t afterBytes;
    };
    std::vector<FormatChange> formatHistory;
  };

  // What the test holds: all calls lock the state, so a test thread may use
  // it beside a threaded machine.
  class Handle {
   public:
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void Feed(std::string_view bytes);
    void Feed(std::initializer_list<std::uint8_t> bytes);
    std::size_t Pending();  // fed bytes the UART has not taken yet

    std::string Written();
    std::string TakeWritten();  // and forget them
    std::size_t WriteCalls();

    // The host takes `bytes` more and is then full; SIZE_MAX: no limit.
    void SetRoom(std::size_t bytes);

    void SetInputs(ModemInputs inputs);
    void SetCarrier(bool dcd);
    // DCD drops (DSR and CTS with it) and the line drops every byte written.
    void HangUp();
    // The caller hangs up as a socket or a pty shows it: the line learns of
    // it on its next Read (what was fed before still comes first), and only
    // then drops DCD, DSR and CTS.
    void CloseFarEnd();
    // The caller is gone as a socket shows it when it reset the connection
    // before anything read its end: the next Write fails, the bytes are
    // dropped, and only then do DCD, DSR and CTS drop.
    void ResetOnNextWrite();

    bool Dtr();
    bool Rts();
    int OutputChanges();
    LineFormat Format();
    int FormatChanges();
    std::vector<State::FormatChange> FormatHistory();

   private:
    std::shared_ptr<State> state_;
  };

  ScriptedLine();
  Handle handle() const { return Handle(state_); }

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetFormat(const LineFormat& format) override;

 private:
  std::shared_ptr<State> state_;
};

// A scripted line and the handle to it, for InstallUart(machine, config,
// std::move(pair.line)).
struct ScriptedLinePair {
  std::unique_ptr<ScriptedLine> line;
  ScriptedLine::Handle handle;
};
ScriptedLinePair MakeScriptedLine();
