/*
 * Turns the text of one setting into a LineSpec. It starts from the port's standard UART, lets the
 * part before the first comma choose the kind of line and its address, then applies each further
 * part as an option on top. The kind has to be settled first because some options are accepted for
 * one kind only. The parsing helpers return an empty string for success and a message otherwise,
 * and the first message ends the parse.
 */
#include "platform/host/lines/line_spec.h"

#include <array>
#include <charconv>
#include <limits>

namespace {

struct StandardPlace {
  std::uint16_t base;
  std::uint8_t irq;
};
// Indexed by port, 0 first. If kLinePorts grew without new rows here, the added ports would
// silently get base 0 and IRQ 0.
constexpr std::array<StandardPlace, kLinePorts> kStandardPlaces = {{
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
    {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
}};

constexpr std::uint16_t kUartPorts = 8;       // registers at base .. base + 7
constexpr std::uint32_t kLastIoPort = 0xFFFF;
// IRQ 0 and 1 are the timer's and the keyboard's; an ISA card can sit on
// any other line, 2 standing for 9 on an AT.
constexpr unsigned kLowestCardIrq = 2;
constexpr unsigned kHighestIrq = 15;

struct ChipName {
  std::string_view name;
  UartChip chip;
};
constexpr std::array<ChipName, 4> kChipNames = {{
    {"8250b", UartChip::Ins8250B},
    {"16450", UartChip::Ns16450},
    {"16550", UartChip::Ns16550},
    {"16550a", UartChip::Ns16550A},
}};

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // from_chars stops at the first character it cannot use and still reports success, so the test
  // against `end` is what refuses "12x". A number too large for T comes back as an error.
  return error == std::errc() && stop == end;
}

// substr cuts the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

LineSpecResult Fail(std::string error) {
  LineSpecResult result;
  result.error = std::move(error);
  return result;
}

// HOST:PORT, the host a name, an IPv4 address or an IPv6 one in brackets.
std::string ParseHostPort(std::string_view text, LineSpec& setting) {
  std::string_view host;
  std::string_view port;
  if (StartsWith(text, "[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return "bad address (no closing bracket)";
    host = text.substr(1, close - 1);
    // For "[::1]:2323" the host is "::1" and the rest ":2323"; the colon must follow the bracket
    // directly.
    const std::string_view rest = text.substr(close + 1);
    if (!StartsWith(rest, ":")) return "bad port number";
    port = rest.substr(1);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return "bad port number";
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // The split is at the last colon, so "::1:23" leaves "::1" as host. A colon still in it means
    // an IPv6 address without brackets, where the port could not be told from the address.
    if (host.find(':') != std::string_view::npos) return "bad address (put an IPv6 address in brackets)";
  }
  if (host.empty()) return "missing host (HOST:PORT)";
  unsigned number = 0;
  // The number is parsed wider than a port, so 70000 is refused here instead of being cut to 16
  // bits by the cast below.
  if (!ParseNumber(port, number) || number > std::numeric_limits<std::uint16_t>::max()) return "bad port number";
  setting.host = std::string(host);
  setting.port = static_cast<std::uint16_t>(number);
  return {};
}

std::string ParseOption(std::string_view option, LineSpec& setting) {
  if (option.empty()) return "empty option";
  if (option == "paced") {
    setting.uart.paced = true;
    return {};
  }
  if (option == "utf8") {
    setting.utf8 = true;
    return {};
  }
  if (option == "del=bs") {
    setting.delIsBackspace = true;
    return {};
  }
  if (option == "negotiate") {
    if (setting.kind != LineKind::Fd) return "the negotiate option is for fd: lines";
    setting.negotiate = true;
    return {};
  }
  if (option == "telnet") {
    if (setting.kind != LineKind::Fd) return "the telnet option is for fd: lines (use telnet:HOST:PORT)";
    setting.telnet = true;
    return {};
  }
  if (StartsWith(option, "base=")) {
    const std::string_view text = option.substr(5);
    unsigned base = 0;
    // The prefix is required and then cut off by hand, because from_chars does not take "0x" even
    // in base 16.
    if (!StartsWith(text, "0x") && !StartsWith(text, "0X")) return "bad base (hexadecimal, as base=0x2F8)";
    if (!ParseNumber(text.substr(2), base, 16) || base == 0 || base + kUartPorts - 1 > kLastIoPort) {
      return "bad base (hexadecimal, as base=0x2F8)";
    }
    setting.uart.base = static_cast<std::uint16_t>(base);
    return {};
  }
  if (StartsWith(option, "irq=")) {
    unsigned irq = 0;
    if (!ParseNumber(option.substr(4), irq) || irq < kLowestCardIrq || irq > kHighestIrq) {
      return "bad IRQ (2-15)";
    }
    setting.uart.irq = static_cast<std::uint8_t>(irq);
    return {};
  }
  if (StartsWith(option, "uart=")) {
    const std::string_view name = option.substr(5);
    for (const ChipName& chip : kChipNames) {
      // The whole name has to match, case included, so "16550" and "16550a" cannot be mistaken for
      // each other whatever their order in the table.
      if (name == chip.name) {
        setting.uart.chip = chip.chip;
        return {};
      }
    }
    return "bad UART type (8250b, 16450, 16550 or 16550a)";
  }
  return "unknown option \"" + std::string(option) + "\"";
}

std::string ParseLine(std::string_view text, LineSpec& setting) {
  if (text == "stdio") {
    setting.kind = LineKind::Stdio;
    return {};
  }
  // The leading slash alone makes it a tty, and whether the device exists is not looked at here.
  // The path cannot contain a comma, since the value was split at the first one.
  if (StartsWith(text, "/")) {
    setting.kind = LineKind::Tty;
    setting.path = std::string(text);
    return {};
  }
  if (StartsWith(text, "pty:")) {
    setting.kind = LineKind::Pty;
    setting.path = std::string(text.substr(4));
    return setting.path.empty() ? "missing path (pty:PATH)" : std::string();
  }
  if (StartsWith(text, "telnet:")) {
    setting.kind = LineKind::Telnet;
    return ParseHostPort(text.substr(7), setting);
  }
  if (StartsWith(text, "tcp:")) {
    setting.kind = LineKind::Tcp;
    return ParseHostPort(text.substr(4), setting);
  }
  if (StartsWith(text, "fd:")) {
    setting.kind = LineKind::Fd;
    if (!ParseNumber(text.substr(3), setting.fd) || setting.fd < 0) return "bad descriptor number";
    return {};
  }
  if (text.empty()) return "empty value (a tty path, pty:, telnet:, tcp:, fd: or stdio)";
  return "unknown kind of line (a tty path, pty:, telnet:, tcp:, fd: or stdio)";
}

}  // namespace

UartConfig StandardUart(int portIndex) {
  UartConfig config;
  // A port outside the table keeps the defaults of UartConfig instead of reading past the end.
  if (portIndex >= 0 && portIndex < kLinePorts) {
    config.base = kStandardPlaces[static_cast<std::size_t>(portIndex)].base;
    config.irq = kStandardPlaces[static_cast<std::size_t>(portIndex)].irq;
  }
  return config;
}

LineSpecResult ParseLineSpec(std::string_view value, int portIndex) {
  LineSpecResult result;
  result.setting.uart = StandardUart(portIndex);
  const std::size_t comma = value.find(',');
  // Without a comma substr takes the whole value, and the loop below does not run.
  if (std::string error = ParseLine(value.substr(0, comma), result.setting); !error.empty()) return Fail(error);
  std::size_t at = comma;
  while (at != std::string_view::npos) {
    const std::size_t next = value.find(',', at + 1);
    // In "fd:3,telnet,paced" the commas are at 4 and 11, so the first option is 11 - 4 - 1 = 6
    // characters, "telnet". On the next pass `next` is npos and the rest, "paced", is taken. A
    // trailing comma gives an empty option, which ParseOption refuses.
    const std::string_view option = value.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (std::string error = ParseOption(option, result.setting); !error.empty()) return Fail(error);
    at = next;
  }
  // Checked only once all options are in, so negotiate may stand before or after telnet.
  if (result.setting.negotiate && !result.setting.telnet) {
    return Fail("the negotiate option is for telnet (fd:N,telnet,negotiate)");
  }
  result.ok = true;
  return result;
}

std::string LineVariable(int portIndex) { return "DOOR_COM" + std::to_string(portIndex + 1); }
