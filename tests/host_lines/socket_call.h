#pragma once
// A call on a listening line of the test's own: the line opened from a
// DOOR_COM value, a caller connected to it and answered.

#include <memory>
#include <string>

#include "platform/host/lines/caller_line.h"
#include "tests/support/line_caller.h"

// The port of a "HOST:PORT" place.
int PortOf(const std::string& place);

// Opens `value` (telnet:127.0.0.1:0, tcp:...) for port COM1, connects
// `caller` and answers it; none (with a test failure) when any step fails.
std::unique_ptr<CallerLine> AnswerCall(const std::string& value, LineCaller& caller);

// Connects to 127.0.0.1:port with a small receive buffer, so that a caller
// who stops reading fills the line soon; -1 on failure.
int ConnectSmallWindow(int port);

// Opens `value` for port COM1 and answers a caller connected with a small
// receive buffer, whose socket goes to `fd` (the test's to close); none
// (with a test failure) when any step fails.
std::unique_ptr<CallerLine> AnswerSmallWindowCall(const std::string& value, int& fd);

// A connection attempt to 127.0.0.1:port is refused, or closed by the far
// end without a byte; false when it stays open or something arrives.
bool ConnectionRefused(int port);

// The wait of a test that nobody cancels.
CallWait PatientWait();
