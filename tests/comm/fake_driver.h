#pragma once
// A stand-in driver for the port layer's tests: the few slots the generic
// operations use, working on the record the way the UART driver does.

#include <cstdint>
#include <vector>

#include "comm/port_layer.h"

struct FakeDriver {
  struct ModemLines {
    bool dtr;
    bool rts;
  };
  static inline std::vector<ModemLines> linesSet;

  static void SetModemLines(PortRecord* port, bool dtr, bool rts) {
    linesSet.push_back({dtr, rts});
    port->mcrShadow = static_cast<std::uint8_t>(mcrBit::Out2 | (dtr ? mcrBit::Dtr : 0) | (rts ? mcrBit::Rts : 0));
  }
  static std::uint8_t ModemStatus(PortRecord* port) { return port->msrShadow; }
  static void BufferCounts(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree, std::uint16_t& inUsed,
                           std::uint16_t& outUsed) {
    inUsed = port->inCount;
    outUsed = port->outCount;
    inFree = static_cast<std::uint16_t>(port->inSize - inUsed);
    outFree = static_cast<std::uint16_t>(port->outSize - outUsed);
  }

  static void Install() {
    linesSet.clear();
    portDriverTable.setModemLines = SetModemLines;
    portDriverTable.modemStatus = ModemStatus;
    portDriverTable.bufferCounts = BufferCounts;
    portDriverTable.reportError = PortReportError;
  }
};

// A record as PortOpen leaves it, with the given buffer sizes.
inline void OpenedRecord(PortRecord& port, std::uint16_t inSize, std::uint16_t outSize) {
  port.options = portOption::AfterOpen;
  port.inSize = inSize;
  port.outSize = outSize;
  port.xonChar = 0x11;
  port.xoffChar = 0x13;
  port.errorHandler = PortIgnoreError;
  port.abortCheck = PortNeverAbort;
}
