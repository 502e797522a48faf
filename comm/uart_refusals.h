#pragma once
// What the driver's operations refuse before they touch anything.

#include "comm/comm_error.h"
#include "comm/port_record.h"

// An operation given no port has no UART to talk to: commError says so,
// stored directly since there is no port whose error handler could be told.
inline bool RefuseNoPort(const PortRecord* port) {
  if (port != nullptr) return false;
  commError = commCode::NoUart;
  return true;
}
