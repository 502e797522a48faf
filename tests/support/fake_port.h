#pragma once
// A stand-in for the serial port, for tests of anything that talks to the
// caller. While a FakePort lives:
//
//   - door.port points at a PortRecord the fake owns (PortOpen through the
//     table hands out the same record);
//   - every byte given to PortSend (or the putChar slot) is recorded, in
//     order, and can be read back with Sent();
//   - the transmit buffer reports the room set with SetOutputRoom (all of
//     outSize by default). With HoldOutput(true) sent bytes stay queued in
//     the record (outCount grows, room shrinks) until a timed wait polls the
//     port's abort check, which is when the fake's "line" takes them all;
//     Drains() counts those polls. A byte sent with no room is dropped and
//     reported as error 12921, as the UART driver does;
//   - the carrier (DCD, with DSR and CTS) follows SetCarrier, on by default;
//   - received bytes come from a queue the test fills with QueueReceive:
//     charReady, receive and peek work on it, inCount follows it;
//   - PortClose through the table records the close and sets the reference
//     to none.
//
// Slots the fake does not fill keep whatever the table held (the defaults
// after PortLayerInit), so a test that runs PortLayerInit does so before it
// makes the fake. Only one FakePort may live at a time. The destructor puts
// the table back as it found it and door.port to none; a test that resets
// the door state (ResetDoorState) points door.port at Record() again.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "comm/port_layer.h"

class FakePort {
 public:
  explicit FakePort(std::uint16_t outSize = 4096, std::uint16_t inSize = 4096);
  ~FakePort();
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  PortRecord& Record() { return record_; }

  // Bytes the caller received, in order.
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }

  void SetCarrier(bool on);
  // Room the transmit buffer reports; with HoldOutput off it stays as set.
  void SetOutputRoom(std::uint16_t room);
  void HoldOutput(bool hold);
  int Drains() const { return drains_; }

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

  std::uint16_t OutputRoom() const;
  void SyncInCount();

  PortDriverTable savedTable_;
  PortRecord record_;
  std::string sent_;
  std::deque<std::uint8_t> received_;
  std::uint16_t room_;
  bool hold_ = false;
  int drains_ = 0;
  bool closed_ = false;
  int opens_ = 0;
  std::uint8_t openedIndex_ = 0;
};
