/*
 * Takes the configured lines through one run. Open makes them, Install hands each to a UART on the
 * machine, AnswerRaised brings up the call of a line whose UART has DTR raised, and Close drains
 * and ends them. The steps share entries_ and run in that order. An entry owns its line until
 * Install; afterwards the UART does and the entry keeps bare pointers, so the UARTs must still
 * exist when Close runs, be it called or reached through the destructor.
 */
#include "platform/host/lines/machine_lines.h"

#include <cstdio>

#include "platform/host/lines/answering_line.h"
#include "platform/host/lines/open_line.h"
#include "platform/pc/uart16550.h"

namespace {

// The range covers eight ports: base 0x2F8 gives "2F8h-2FFh".
std::string PortRange(const UartConfig& uart) {
  char text[32];
  std::snprintf(text, sizeof text, "%Xh-%Xh", uart.base, uart.base + 7u);
  return text;
}

// What a caller of a telnet line types to call it, for the waiting message:
// "telnet 127.0.0.1 2323" for the place "127.0.0.1:2323" ("[::1]:23" too).
std::string TelnetCommand(const std::string& place) {
  // The last colon, because a numeric IPv6 host has colons of its own.
  const std::size_t colon = place.rfind(':');
  if (colon == std::string::npos) return {};
  std::string host = place.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return "telnet " + host + " " + place.substr(colon + 1);
}

}  // namespace

MachineLines::~MachineLines() { Close(); }

bool MachineLines::Open(const LinesConfig& config, std::string& error) {
  for (const ConfiguredLine& configured : config.lines) {
    std::string why;
    std::unique_ptr<CallerLine> line = OpenLine(configured.setting, why);
    if (!line) {
      // Lines opened before this one stay in entries_ until Close ends them.
      error = LineError(configured, why);
      return false;
    }
    entries_.push_back(Entry{configured, std::move(line)});
  }
  return true;
}

bool MachineLines::Install(Machine& machine, std::string& error) {
  for (Entry& entry : entries_) {
    if (!entry.line) continue;
    auto answering = std::make_unique<AnsweringLine>(std::move(entry.line));
    // Taken before the move below, which leaves this function no owner to ask.
    AnsweringLine* line = answering.get();
    entry.uart = InstallUart(machine, entry.config.setting.uart, std::move(answering));
    if (entry.uart == nullptr) {
      error = LineError(entry.config, "the I/O ports " + PortRange(entry.config.setting.uart) + " are taken");
      return false;
    }
    // Set only once the UART is in place, so a refused one leaves both pointers null and Close
    // passes over them.
    entry.installed = line;
  }
  return true;
}

WaitResult MachineLines::AnswerRaised(const CallWait& wait, const std::function<void(const std::string&)>& show,
                                      std::string& error) {
  for (Entry& entry : entries_) {
    if (entry.uart == nullptr || entry.installed->IsAnswered() || !entry.uart->DtrRaised()) continue;
    CallerLine& line = entry.installed->Beneath();
    const std::string place = line.CallerPlace();
    if (!place.empty()) {
      std::string waiting = "Waiting for a caller on " + place;
      if (entry.config.setting.kind == LineKind::Telnet) waiting += " (" + TelnetCommand(place) + ")";
      show(waiting);
    }
    std::string why;
    const WaitResult result = line.WaitForCaller(wait, why);
    if (result == WaitResult::Failed) error = LineError(entry.config, why);
    // Ends the pass at once: later entries are not looked at, and lines already answered stay so
    // and are skipped by the next call.
    if (result != WaitResult::Answered) return result;
    // Nothing else uses the line until it is marked answered.
    const ModemInputs inputs = line.Inputs();
    entry.installed->Answered();
    entry.uart->LineAnswered(inputs);
  }
  // Also the result when no line had DTR raised, so it does not mean that a call came up.
  return WaitResult::Answered;
}

std::vector<std::string> MachineLines::UnansweredVariables() const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_) {
    if (entry.installed == nullptr || !entry.installed->IsAnswered()) {
      names.push_back(LineVariable(entry.config.portIndex));
    }
  }
  return names;
}

void MachineLines::Close() {
  for (Entry& entry : entries_) {
    if (entry.uart != nullptr) {
      // The program is gone: what the UART still holds for the line goes
      // out now, as it would have at line speed.
      entry.uart->DrainToLine();
      // Clearing both pointers keeps a second Close from draining or closing an installed line
      // again.
      entry.uart = nullptr;
    }
    if (entry.installed != nullptr) entry.installed->Close();
    entry.installed = nullptr;
    // Only a line that never reached Install is still held here.
    if (entry.line) entry.line->Close();
  }
}
