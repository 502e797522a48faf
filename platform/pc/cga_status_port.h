#pragma once
// The CGA status register at 3DAh. There is no beam here, so each read moves
// the display on half a line: readings alternate between "displaying" and
// "in retrace", and a program that waits for a retrace edge gets one within
// two reads.

#include <atomic>
#include <cstdint>

#include "platform/pc/io_bus.h"

namespace cgaStatus {
constexpr std::uint16_t Port = 0x3DA;
constexpr std::uint8_t DisplayInactive = 0x01;  // horizontal or vertical retrace: memory may be touched
constexpr std::uint8_t VerticalRetrace = 0x08;
}  // namespace cgaStatus

class CgaStatusPort : public IoDevice {
 public:
  std::uint8_t IoRead(std::uint16_t port) override;
  void IoWrite(std::uint16_t port, std::uint8_t value) override;

 private:
  std::atomic<std::uint32_t> reads_{0};
};
