// The run-time error report.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"
#include "platform/startup.h"

namespace {

// Callers name the operation as a bare verb ("read") or already as "reading";
// the report reads "while reading ...". Only the verbs of file operations
// come here, and none of them doubles its last consonant.
std::string Gerund(std::string_view verb) {
  std::string word(verb);
  if (word.empty() || word.ends_with("ing")) return word;
  if (word.back() == 'e') word.pop_back();
  return word + "ing";
}

}  // namespace

void RunTimeError(DosError error, std::string_view what, std::string_view file) {
  auto number = static_cast<std::uint16_t>(error);
  std::string report = "Runtime error " + std::to_string(number) + ": " + std::string(DosErrorText(error));
  std::string detail;
  if (!what.empty() || !file.empty()) {
    detail = "while " + Gerund(what);
    if (!what.empty() && !file.empty()) detail += ' ';
    detail += file;
  }
  // A failure before the PC is up (none to show it on) still gets reported.
  bool screen = Machine::Current() != nullptr;
  if (screen) {
    ConsoleWriteLine(std::string_view(report));
    if (!detail.empty()) ConsoleWriteLine(std::string_view(detail));
  }
  ReportWithoutTerminal(report);
  if (!detail.empty()) ReportWithoutTerminal(detail);
  Halt(number);
}
