// The composition root: the emulated PC wired to the real machine.
#include "platform/startup.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include <atomic>
#include <vector>

#include "platform/dos.h"
#include "platform/host/screen_dump.h"
#include "platform/host/signals.h"
#include "platform/host/terminal_screen.h"
#include "platform/host/write_all.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"

namespace {

// Never destroyed: the exit chain, atexit handlers and static destructors
// may still reach the machine after the shutdown; the process ends soon.
Machine* gMachine = nullptr;
SysopTerminal* gTerminal = nullptr;
// What the signal thread may touch.
std::atomic<Machine*> gWakeTarget{nullptr};
std::atomic<SysopTerminal*> gResizeTarget{nullptr};
bool gStarted = false;
bool gShutDown = false;
bool gServicingSignal = false;

// A program that returns from main ends as DOS ends it: the exit chain runs.
void EndOfProgram() {
  RunExitChain();
  PlatformShutdown();
}

void PrintLastScreen(const ScreenDumpStyle& style) {
  const TextVideoRam& video = gMachine->Video();
  std::vector<char> text(ScreenDumpCapacity(video.Rows()));
  const std::size_t n = FormatScreenDump(video, style, text.data(), text.size());
  WriteAll(STDOUT_FILENO, text.data(), n);
}

}  // namespace

void PlatformStartup(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  if (gStarted) return;
  gStarted = true;
  std::setlocale(LC_ALL, "");

  // Before any thread exists: they all inherit the blocked ending signals.
  SignalCallbacks callbacks;
  callbacks.ending = [] {
    if (Machine* m = gWakeTarget.load()) m->WakeIdle();
  };
  callbacks.resize = [] {
    if (SysopTerminal* t = gResizeTarget.load()) t->NotifyResize();
  };
  StartSignalThread(std::move(callbacks));
  InstallCrashHandlers();

  MachineConfig config;
  config.threaded = true;
  gMachine = new Machine(config);
  gWakeTarget.store(gMachine);

  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    gTerminal = new SysopTerminal(*gMachine);
    if (gTerminal->Start()) {
      gResizeTarget.store(gTerminal);
    } else {
      delete gTerminal;
      gTerminal = nullptr;
    }
  }
  gMachine->Start();
  std::atexit(EndOfProgram);
}

void PlatformShutdown() {
  if (!gStarted || gShutDown) return;
  gShutDown = true;
  StopSignalThread();
  gResizeTarget.store(nullptr);
  gWakeTarget.store(nullptr);
  if (gMachine) gMachine->Stop();
  if (gTerminal) {
    gTerminal->Stop();
    PrintLastScreen(gTerminal->DumpStyle());
    delete gTerminal;
    gTerminal = nullptr;
  }
}

bool PlatformHasTerminal() { return gTerminal != nullptr; }

void ServicePendingSignal() {
  const int signal = PendingEndingSignal();
  if (signal == 0 || gServicingSignal) return;
  // The exit chain and the shutdown call back into the platform; they must
  // not start the ending a second time.
  gServicingSignal = true;
  RunExitChain();
  PlatformShutdown();
  DieBySignal(signal);
}
