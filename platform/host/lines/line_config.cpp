/*
 * Reads the setting of each port through `lookup`, parses it and checks it against those already
 * accepted. Ports are taken in ascending order, so a clash is reported on the later port and names
 * the earlier one. The first value that fails ends the reading, with `lines` still holding what
 * was accepted before it.
 */
#include "platform/host/lines/line_config.h"

#include <unistd.h>

namespace {

// A descriptor can carry one call only: the same one twice, or standard
// input and output both as stdio and as fd:0 or fd:1, would have two UARTs
// reading the caller's bytes.
std::string SharedWith(const std::vector<ConfiguredLine>& earlier, const LineSpec& setting) {
  // stdio, fd:0 and fd:1 all count as one here, so fd:0 clashes with fd:1 too, while fd:2 clashes
  // only with another fd:2.
  const auto usesStandard = [](const LineSpec& s) {
    return s.kind == LineKind::Stdio || (s.kind == LineKind::Fd && (s.fd == STDIN_FILENO || s.fd == STDOUT_FILENO));
  };
  for (const ConfiguredLine& line : earlier) {
    const LineSpec& other = line.setting;
    const bool same = (setting.kind == LineKind::Fd && other.kind == LineKind::Fd && setting.fd == other.fd) ||
                      (usesStandard(setting) && usesStandard(other));
    if (same) return LineVariable(line.portIndex);
  }
  return {};
}

// Two UARTs cannot answer at the same ports.
std::string OverlapsWith(const std::vector<ConfiguredLine>& earlier, const LineSpec& setting) {
  constexpr unsigned kPorts = 8;
  for (const ConfiguredLine& line : earlier) {
    const unsigned a = setting.uart.base;
    const unsigned b = line.setting.uart.base;
    // Ranges that only touch do not overlap: 3F0h ends at 3F7h, so it can stand beside 3F8h, but
    // 3FCh cannot.
    if (a < b + kPorts && b < a + kPorts) return LineVariable(line.portIndex);
  }
  return {};
}

}  // namespace

bool LinesConfig::UsesStdio() const {
  for (const ConfiguredLine& line : lines) {
    if (line.setting.kind == LineKind::Stdio) return true;
  }
  return false;
}

LinesConfig ReadLinesConfig(const std::function<const char*(const char*)>& lookup) {
  LinesConfig config;
  if (const char* tty = lookup("DOOR_SYSOP_TTY"); tty != nullptr) config.sysopTty = tty;
  for (int index = 0; index < kLinePorts; ++index) {
    const std::string name = LineVariable(index);
    const char* value = lookup(name.c_str());
    if (value == nullptr || *value == '\0') continue;
    ConfiguredLine line;
    line.portIndex = index;
    line.value = value;
    LineSpecResult parsed = ParseLineSpec(line.value, index);
    // LineError prints the port's variable and the value, which is why both are filled in before
    // the parse.
    if (!parsed.ok) {
      config.error = LineError(line, parsed.error);
      return config;
    }
    line.setting = std::move(parsed.setting);
    if (const std::string other = SharedWith(config.lines, line.setting); !other.empty()) {
      config.error = LineError(line, "already the line of " + other);
      return config;
    }
    if (const std::string other = OverlapsWith(config.lines, line.setting); !other.empty()) {
      config.error = LineError(line, "its UART's ports overlap those of " + other);
      return config;
    }
    config.lines.push_back(std::move(line));
  }
  return config;
}

std::string LineError(const ConfiguredLine& line, const std::string& reason) {
  return LineVariable(line.portIndex) + "=" + line.value + ": " + reason;
}
