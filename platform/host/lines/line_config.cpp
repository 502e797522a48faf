/*
 * Builds the list of lines for a run. Each value is parsed, compared with the lines already taken
 * for a shared descriptor and for overlapping UART ports, and only then inserted, so a refused one
 * leaves the list as it was. Lines from the environment and a line added for the call pass through
 * the same checks, which see only what is already in the config they are given.
 */
#include "platform/host/lines/line_config.h"

#include <unistd.h>

#include <algorithm>

namespace {

// A descriptor can carry one call only: the same one twice, or standard
// input and output both as stdio and as fd:0 or fd:1, would have two UARTs
// reading the caller's bytes.
std::string SharedWith(const std::vector<ConfiguredLine>& earlier, const LineSpec& setting) {
  // Descriptors 0 and 1 count as one line here, so fd:0 on one port and fd:1 on another are
  // refused although their numbers differ.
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
    // Each UART takes the eight ports from its base. Bases 3F0h and 3F8h only touch, as 3F8h <
    // 3F8h is false, while 3F8h and 3FCh overlap. IRQs are not compared: the standard places share
    // them.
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

namespace {

// Checks `line` against the lines before it and takes it in; false with
// config.error set when it cannot be used.
bool TakeLine(LinesConfig& config, ConfiguredLine line) {
  LineSpecResult parsed = ParseLineSpec(line.value, line.portIndex);
  if (!parsed.ok) {
    config.error = LineError(line, parsed.error);
    return false;
  }
  line.setting = std::move(parsed.setting);
  if (const std::string other = SharedWith(config.lines, line.setting); !other.empty()) {
    config.error = LineError(line, "already the line of " + other);
    return false;
  }
  if (const std::string other = OverlapsWith(config.lines, line.setting); !other.empty()) {
    config.error = LineError(line, "its UART's ports overlap those of " + other);
    return false;
  }
  // The first line with a higher port marks the place, or the end if there is none: with ports 0
  // and 3 taken, port 1 goes in between.
  const auto after = std::find_if(config.lines.begin(), config.lines.end(),
                                  [&](const ConfiguredLine& other) { return other.portIndex > line.portIndex; });
  config.lines.insert(after, std::move(line));
  return true;
}

}  // namespace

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
    // Reading stops at the first bad value, but the lines taken before it stay in the config, so
    // `error` has to be looked at before `lines` is used.
    if (!TakeLine(config, std::move(line))) return config;
  }
  return config;
}

bool AddCallLine(LinesConfig& config, int portIndex, const std::string& value, const std::string& source) {
  ConfiguredLine line;
  line.portIndex = portIndex;
  line.value = value;
  line.source = source;
  return TakeLine(config, std::move(line));
}

std::string LineError(const ConfiguredLine& line, const std::string& reason) {
  if (!line.source.empty()) return line.source + ": the caller's line " + line.value + ": " + reason;
  return LineVariable(line.portIndex) + "=" + line.value + ": " + reason;
}
