// The exit chain, Halt and the run-time error report.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/startup.h"

namespace {

// More links than any run installs; a chain longer than this is cut short
// rather than overrun the record of what has run.
constexpr std::size_t kMaxLinks = 64;

ExitProcedure exitProc = nullptr;
HaltHook haltHook = nullptr;
std::uint16_t exitCode = 0;

// Links already called during this end. A link that calls Halt, or puts
// itself back, must not make the chain run for ever.
std::array<ExitProcedure, kMaxLinks> linksRun{};
std::size_t linksRunCount = 0;
int haltDepth = 0;

bool AlreadyRun(ExitProcedure link) {
  for (std::size_t i = 0; i < linksRunCount; ++i) {
    if (linksRun[i] == link) return true;
  }
  return false;
}

// Reset when the outermost end is over; only a test's hook, which throws,
// ever unwinds out of Halt.
struct HaltDepthGuard {
  HaltDepthGuard() { ++haltDepth; }
  ~HaltDepthGuard() {
    if (--haltDepth == 0) linksRunCount = 0;
  }
  HaltDepthGuard(const HaltDepthGuard&) = delete;
  HaltDepthGuard& operator=(const HaltDepthGuard&) = delete;
};

void RunLinks() {
  while (ExitProcedure link = exitProc) {
    exitProc = nullptr;
    if (AlreadyRun(link) || linksRunCount == kMaxLinks) continue;
    linksRun[linksRunCount++] = link;
    link();
  }
}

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

ExitProcedure ExitProc() { return exitProc; }
void SetExitProc(ExitProcedure procedure) { exitProc = procedure; }
std::uint16_t ExitCode() { return exitCode; }
void SetHaltHook(HaltHook hook) { haltHook = hook; }

void Halt(std::uint16_t code) {
  exitCode = code;
  {
    HaltDepthGuard guard;
    RunLinks();
    if (haltHook != nullptr) haltHook(exitCode);
  }
  PlatformShutdown();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitCode);
}

void RunTimeError(DosError error, std::string_view what, std::string_view file) {
  auto number = static_cast<std::uint16_t>(error);
  std::string report = "Runtime error " + std::to_string(number) + ": " + std::string(DosErrorText(error));
  std::string detail;
  if (!what.empty() || !file.empty()) {
    detail = "while " + Gerund(what);
    if (!what.empty() && !file.empty()) detail += ' ';
    detail += file;
  }
  ConsoleWriteLine(std::string_view(report));
  if (!detail.empty()) ConsoleWriteLine(std::string_view(detail));
  if (!PlatformHasTerminal()) {
    std::fprintf(stderr, "%s\n", report.c_str());
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
    std::fflush(stderr);
  }
  Halt(number);
}
