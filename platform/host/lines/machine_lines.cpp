/*
 * Takes the lines through a run in the order Open, Answer, Install, Close. An entry owns its line
 * until Install gives it to a UART; from then on it keeps plain pointers, so the machine must
 * still exist when Close runs. A step that fails leaves the earlier entries in place, and Close
 * handles installed and uninstalled ones alike.
 */
#include "platform/host/lines/machine_lines.h"

#include <cstdio>

#include "platform/host/lines/open_line.h"
#include "platform/pc/uart16550.h"

namespace {

std::string PortRange(const UartConfig& uart) {
  char text[32];
  std::snprintf(text, sizeof text, "%Xh-%Xh", uart.base, uart.base + 7u);
  return text;
}

}  // namespace

MachineLines::~MachineLines() { Close(); }

bool MachineLines::Open(const LinesConfig& config, std::string& error) {
  for (const ConfiguredLine& configured : config.lines) {
    std::string why;
    std::unique_ptr<CallerLine> line = OpenLine(configured.setting, why);
    if (!line) {
      error = LineError(configured, why);
      return false;
    }
    entries_.push_back(Entry{configured, std::move(line)});
  }
  return true;
}

WaitResult MachineLines::Answer(const CallWait& wait, const std::function<void(const std::string&)>& show,
                                std::string& error) {
  for (Entry& entry : entries_) {
    if (!entry.line) continue;
    const std::string place = entry.line->CallerPlace();
    if (place.empty()) continue;
    show("Waiting for a caller on " + place);
    std::string why;
    const WaitResult result = entry.line->WaitForCaller(wait, why);
    if (result == WaitResult::Failed) error = LineError(entry.config, why);
    // Callers are awaited one after another, so giving up on one leaves the later lines unasked.
    if (result != WaitResult::Answered) return result;
  }
  return WaitResult::Answered;
}

bool MachineLines::Install(Machine& machine, std::string& error) {
  for (Entry& entry : entries_) {
    if (!entry.line) continue;
    // Taken before the move empties entry.line, and recorded in `installed` only once a UART has
    // come back.
    CallerLine* line = entry.line.get();
    entry.uart = InstallUart(machine, entry.config.setting.uart, std::move(entry.line));
    if (entry.uart == nullptr) {
      error = LineError(entry.config, "the I/O ports " + PortRange(entry.config.setting.uart) + " are taken");
      return false;
    }
    entry.installed = line;
  }
  return true;
}

void MachineLines::Close() {
  for (Entry& entry : entries_) {
    if (entry.uart != nullptr) {
      // The program is gone: what the UART still holds for the line goes
      // out now, as it would have at line speed.
      entry.uart->DrainToLine();
      // Cleared so that a second Close does not drain again. Draining has to come before the
      // line's own Close, which ends its output.
      entry.uart = nullptr;
    }
    if (entry.installed != nullptr) entry.installed->Close();
    entry.installed = nullptr;
    if (entry.line) entry.line->Close();
  }
}
