#pragma once
// The line a DOOR_COM<n> description asks for. A listening kind (pty:,
// telnet:, tcp:) is made ready here (the address bound, the link made), so
// that a bad value fails before anyone waits; its caller is awaited by the
// line's WaitForCaller.

#include <memory>
#include <string>

#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/line_spec.h"

// None, with the reason in `error` ("cannot open: No such file or
// directory"), when the line cannot be had.
std::unique_ptr<CallerLine> OpenLine(const LineSpec& setting, std::string& error);
