/*
 * Answers each status read from the parity of one atomic counter: 00h first, then 09h,
 * alternating.
 */
#include "platform/pc/cga_status_port.h"

std::uint8_t CgaStatusPort::IoRead(std::uint16_t) {
  const std::uint32_t n = reads_.fetch_add(1, std::memory_order_relaxed);
  return (n & 1) ? (cgaStatus::DisplayInactive | cgaStatus::VerticalRetrace) : 0;
}

void CgaStatusPort::IoWrite(std::uint16_t, std::uint8_t) {}  // read-only register
