#pragma once
// Signals of the process. Every signal whose default is to end the process
// is one of three kinds here:
// - ending signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
//   SIGALRM, the real-time signals, ...): blocked in every thread and taken
//   by a thread of their own, so nothing of ours runs in signal context; the
//   system's code sees one at its next platform call (ServicePendingSignal)
//   and the run ends through its exit chain, the terminal given back;
// - crash signals (SIGSEGV, SIGABRT, ...): a handler gives the terminal back
//   with async-signal-safe calls only and then lets the signal kill the
//   process;
// - SIGPIPE and SIGXFSZ: ignored, so that a write to a pipe or socket whose
//   reader is gone, or past the file size limit, fails as the error it is
//   (the line sees a hang-up, a file a full disk).
// SIGWINCH goes to the signal thread as well.

#include <termios.h>

#include <functional>

class TextVideoRam;
struct ScreenDumpStyle;

struct SignalCallbacks {
  std::function<void()> ending;  // an ending signal arrived (wake the main line)
  std::function<void()> resize;  // SIGWINCH
};

// Blocks the ending signals and opens what the signal thread reads. Must
// run before any other thread is started: threads inherit the mask. Returns
// false when that could not be done (then the default actions stay in
// force).
bool PrepareSignalThread(SignalCallbacks callbacks);
// Starts the thread PrepareSignalThread made ready, from any thread, once:
// a signal that comes before it waits for it. Creating a thread takes the
// caller some 0.03 ms, which the main line need not spend before the
// sysop's first screen. Does nothing once StopSignalThread has run.
void RunSignalThread();
void StopSignalThread();

// The ending signal that arrived first, or 0.
int PendingEndingSignal();
// Readable from the moment an ending signal arrived, for a wait that must
// not outlast one (poll it beside what it waits for); -1 when the signal
// thread could not be prepared.
int EndingSignalFd();

// Puts the default action back, unblocks the signal and raises it.
[[noreturn]] void DieBySignal(int signal);

// Crash handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and
// SIGSYS.
void InstallCrashHandlers();

// What the crash handler restores on the sysop's terminal `fd`: the modes
// `saved`, then `reset` written as is (leave the alternate screen, keypad
// off, cursor on, attributes off; at most 255 bytes) and the screen.
void ArmCrashRestore(int fd, const termios& saved, const char* reset);
// The screen the crash handler prints after the reset (nullptr: none).
void SetCrashScreen(const TextVideoRam* video, const ScreenDumpStyle& style);
void DisarmCrashRestore();

// A caller's terminal a line put in raw mode (stdio on a tty): a crash puts
// `saved` back on it. Room for a few; one more is not restored.
void ArmCrashTtyRestore(int fd, const termios& saved);
void DisarmCrashTtyRestore(int fd);

// A write to a pipe or socket whose reader is gone fails with EPIPE instead
// of killing the process before its exit chain has run.
void IgnoreBrokenPipes();
// A write past the file size limit (ulimit -f) fails with EFBIG, as a write
// to a full disk fails, instead of killing the process.
void IgnoreFileSizeLimit();
