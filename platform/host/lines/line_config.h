#pragma once
// The lines of a run, from the environment: DOOR_COM1 .. DOOR_COM8 (see
// line_spec.h; an unset or empty one means no UART at that port) and
// DOOR_SYSOP_TTY, the terminal device for the sysop's screen when the
// program's own terminal is the caller's.

#include <functional>
#include <string>
#include <vector>

#include "platform/host/lines/line_spec.h"

struct ConfiguredLine {
  int portIndex = 0;  // 0 for DOOR_COM1
  std::string value;  // as given, for messages
  LineSpec setting;
  // Where a line that no DOOR_COM<n> gave comes from, for messages
  // ("DOOR_DROPFILE=/bbs/door32.sys"); empty for DOOR_COM<n>'s own.
  std::string source;
};

struct LinesConfig {
  std::vector<ConfiguredLine> lines;  // in port order
  std::string sysopTty;
  // The first value that cannot be used, as in DOOR_COM1=telnet:x: bad port
  // number"; empty when all can.
  std::string error;

  bool UsesStdio() const;
};

// `lookup` is getenv or a test's table.
LinesConfig ReadLinesConfig(const std::function<const char*(const char*)>& lookup);

// Gives port `portIndex` the line `value` (a DOOR_COM<n> value) that the
// call's own description asks for, `source` naming it; the port must have
// none yet. False, with config.error set, when it cannot be used.
bool AddCallLine(LinesConfig& config, int portIndex, const std::string& value, const std::string& source);

// The message for a value that cannot be used: DOOR_COM1=telnet:x: bad
// port number.
std::string LineError(const ConfiguredLine& line, const std::string& reason);
