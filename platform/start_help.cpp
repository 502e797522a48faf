/*
 * Turns the DOS drive, path or COM number behind a failed start into one line naming the host path
 * or environment variable to check. Everything goes out through ReportWithoutTerminal, which drops
 * the text when a sysop terminal is attached. Nothing here ends the run.
 */
#include "platform/start_help.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/host/lines/line_spec.h"
#include "platform/startup.h"

namespace {

// Error codes of the port layer and the door kit that have a host reason.
constexpr std::uint16_t kNoUartAnswers = 8906;
constexpr std::uint16_t kPortOutOfRange = 8907;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// For messages only: "./a" in /srv gives "/srv/a", while ".." parts stay unresolved. If getcwd
// fails, the relative path comes back unchanged.
std::string Absolute(const std::string& hostPath) {
  if (!hostPath.empty() && hostPath.front() == '/') return hostPath;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return hostPath;
  std::string path = here;
  if (hostPath != ".") path += "/" + (hostPath.starts_with("./") ? hostPath.substr(2) : hostPath);
  return path;
}

}  // namespace

void ExplainMissingFile(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':' && IsDriveLetter(dosPath[0])) {
    // Clearing bit 0x20 makes 'c' (0x63) 'C' (0x43); this holds only for letters, hence the check
    // above.
    const char letter = static_cast<char>(dosPath[0] & ~0x20);
    const std::string variable = std::string("DOOR_DRIVE_") + letter;
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') {
      ReportWithoutTerminal(std::string(1, letter) + ": is not mapped: set " + variable);
      return;
    }
  }
  ReportWithoutTerminal("looked for " + Absolute(MapDosPath(dosPath)));
}

void ExplainMissingSystem() {
  ReportWithoutTerminal("set SYSTEM to the BBS directory, e.g. SYSTEM=/srv/bbs (a DOS path needs its DOOR_DRIVE_<X>)");
}

// Other codes, and ports that have a line, print nothing. The range test precedes comPort - 1, so
// port 0 never becomes index -1.
void ExplainPortFailure(std::uint8_t comPort, std::uint16_t code) {
  if (code == kPortOutOfRange) {
    ReportWithoutTerminal("the node configuration names COM" + std::to_string(comPort) + ": ports are COM1 to COM8");
  } else if (code == kNoUartAnswers && comPort >= 1 && comPort <= kLinePorts && !PlatformHasLine(comPort - 1)) {
    const std::string port = "COM" + std::to_string(comPort);
    ReportWithoutTerminal(port + " has no line: set " + LineVariable(comPort - 1));
  }
}
