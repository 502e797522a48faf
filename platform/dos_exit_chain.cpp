// The exit chain and Halt.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/dos.h"
#include "platform/dos_host.h"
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

}  // namespace

ExitProcedure ExitProc() { return exitProc; }
void SetExitProc(ExitProcedure procedure) { exitProc = procedure; }
std::uint16_t ExitCode() { return exitCode; }
void SetHaltHook(HaltHook hook) { haltHook = hook; }

void RunExitChain() {
  HaltDepthGuard guard;
  RunLinks();
}

void Halt(std::uint16_t code) {
  exitCode = code;
  {
    HaltDepthGuard guard;
    RunLinks();
    if (haltHook != nullptr) haltHook(exitCode);
  }
  DiscardPendingReplacements();
  PlatformShutdown();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exitCode);
}
