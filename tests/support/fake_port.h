#pragma once
// A stand-in driver for the serial port, for tests of the port layer and of
// anything that talks to the caller. While a FakePort lives:
//
//   - the driver table's slots work on the record they are given, the way
//     the UART driver does: the fake's own (Record(), which PortOpen through
//     the table hands out) or one the test made with OpenedRecord;
//   - every byte given to PortSend (or the putChar slot) is recorded, in
//     order, and can be read back with Sent();
//   - the transmit buffer holds outSize bytes (SetOutputRoom changes the
//     fake's) and reports outSize - outCount free. Sent bytes go straight to
//     the line; with HoldOutput(true) they stay queued in the record
//     (outCount grows) until a timed wait polls the fake record's abort
//     check, which is when the fake's "line" takes them all; Drains() counts
//     those polls. A byte sent with no room is dropped and reported as error
//     12921, as the UART driver does;
//   - the carrier (DCD, with DSR and CTS) follows SetCarrier, on by default;
//     every change of DTR and RTS through the table is kept in LinesSet();
//   - received bytes come from a queue the test fills with QueueReceive:
//     charReady, receive and peek work on it, inCount follows it;
//   - PortClose through the table records the close and sets the reference
//     to none.
//
// Slots the fake does not fill keep whatever the table held (the defaults
// after PortLayerInit), so a test that runs PortLayerInit does so before it
// makes the fake. Only one FakePort may live at a time. The destructor puts
// the table back as it found it. Given a holder (door.port, say), the fake
// points it at Record() and sets it to none at the end if it still points
// there; a test that resets the door state points door.port at Record()
// again.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/port_layer.h"

// A record as PortOpen leaves it, with the given buffer sizes.
void OpenedRecord(PortRecord& port, std::uint16_t inSize, std::uint16_t outSize);

class FakePort {
 public:
  explicit FakePort(PortRecord** holder = nullptr);
  ~FakePort();
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  PortRecord& Record() { return record_; }

  // Bytes the caller received, in order.
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }
  // Called after each byte is taken, with everything sent so far: something
  // that happens while the program is still sending (a key pressed then).
  void OnSend(std::function<void(const std::string& sent)> hook) { onSend_ = std::move(hook); }

  void SetCarrier(bool on);
  // The size of the fake record's transmit buffer.
  void SetOutputRoom(std::uint16_t room);
  void HoldOutput(bool hold);
  int Drains() const { return drains_; }

  struct ModemLines {
    bool dtr;
    bool rts;
  };
  const std::vector<ModemLines>& LinesSet() const { return linesSet_; }
  void ClearLinesSet() { linesSet_.clear(); }

  // Bytes the caller "types"; taken by PortReceive in order.
  void QueueReceive(std::string_view bytes);
  std::size_t PendingReceive() const { return received_.size(); }

  bool Closed() const { return closed_; }
  int Opens() const { return opens_; }
  std::uint8_t OpenedIndex() const { return openedIndex_; }

 private:
  static FakePort* current_;

  static void Open(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize);
  static void Close(PortRecord*& port);
  static void Send(PortRecord* port, std::uint8_t character);
  static void KickTransmitter(PortRecord* port);
  static bool CharReady(PortRecord* port);
  static bool CanSend(PortRecord* port);
  static void Receive(PortRecord* port, std::uint8_t& character);
  static void Peek(PortRecord* port, std::uint8_t& character, std::uint16_t position);
  static std::uint8_t ModemStatus(PortRecord* port);
  static std::uint8_t LineStatus(PortRecord* port);
  static void SetModemLines(PortRecord* port, bool dtr, bool rts);
  static void GetModemLines(PortRecord* port, bool& dtr, bool& rts);
  static void BufferCounts(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree, std::uint16_t& inUsed,
                           std::uint16_t& outUsed);
  static void Flush(PortRecord* port, bool receive, bool transmit);
  static bool LineTakesQueuedBytes();

  static std::uint16_t OutputRoom(const PortRecord* port);
  void SyncInCount();

  PortDriverTable savedTable_;
  PortRecord** holder_;
  PortRecord record_;
  std::string sent_;
  std::function<void(const std::string&)> onSend_;
  std::deque<std::uint8_t> received_;
  std::vector<ModemLines> linesSet_;
  bool hold_ = false;
  int drains_ = 0;
  bool closed_ = false;
  int opens_ = 0;
  std::uint8_t openedIndex_ = 0;
};
