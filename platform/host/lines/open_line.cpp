/*
 * Builds a line as a stack of layers. OpenWire makes the innermost part for the kind asked for,
 * and OpenLine wraps it in the translations the setting turns on. Each wrapper takes over the
 * pointer to the layer beneath, so the caller holds just the outermost one.
 */
#include "platform/host/lines/open_line.h"

#include <unistd.h>

#include "platform/host/lines/backspace_line.h"
#include "platform/host/lines/fd_line.h"
#include "platform/host/lines/pty_line.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/lines/tcp_line.h"
#include "platform/host/lines/telnet_line.h"
#include "platform/host/lines/tty_line.h"
#include "platform/host/lines/utf8_line.h"

namespace {

std::unique_ptr<CallerLine> OpenWire(const LineSpec& setting, std::string& error) {
  switch (setting.kind) {
    case LineKind::Tty:
      return TtyLine::Open(setting.path, error);
    case LineKind::Pty:
      return PtyLine::Open(setting.path, error);
    case LineKind::Tcp:
      return ListeningLine::Listen(setting.host, setting.port, error);
    case LineKind::Telnet: {
      std::unique_ptr<CallerLine> wire = ListeningLine::Listen(setting.host, setting.port, error);
      // Checked before wrapping, so that a failed listen comes back as null and not as a telnet
      // layer over nothing.
      if (!wire) return nullptr;
      return std::make_unique<TelnetLine>(std::move(wire), TelnetLine::Negotiation::Offer, setting.utf8);
    }
    case LineKind::Fd:
      return AdoptDescriptor(setting.fd, setting.telnet, setting.negotiate, setting.utf8, error);
    case LineKind::Stdio:
      return StdioLine::Open(STDIN_FILENO, STDOUT_FILENO, error);
  }
  // Reached only by a value outside the kinds above, since every case returns.
  error = "unknown kind of line";
  return nullptr;
}

}  // namespace

std::unique_ptr<CallerLine> OpenLine(const LineSpec& setting, std::string& error) {
  std::unique_ptr<CallerLine> line = OpenWire(setting, error);
  // Above the telnet layer, so that IAC and the negotiation are never
  // translated, and below the UART, which sees code page 437 only.
  if (line && setting.utf8) line = std::make_unique<Utf8Line>(std::move(line));
  // Wrapped last, so with both options on this layer sits outside the UTF-8 one and input reaches
  // it already translated.
  if (line && setting.delIsBackspace) line = std::make_unique<BackspaceLine>(std::move(line));
  return line;
}
