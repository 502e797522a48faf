#pragma once
// Signals of the process. The ending signals (SIGTERM, SIGHUP, SIGINT) and
// SIGWINCH are blocked in every thread and taken by a thread of their own,
// so nothing of ours runs in signal context: the system's code sees an
// ending signal at its next platform call (ServicePendingSignal). Crash
// signals get a handler that gives the terminal back with async-signal-safe
// calls only and then lets the signal kill the process.

#include <termios.h>

#include <functional>

class TextVideoRam;
struct ScreenDumpStyle;

struct SignalCallbacks {
  std::function<void()> ending;  // an ending signal arrived (wake the main line)
  std::function<void()> resize;  // SIGWINCH
};

// Must run before any other thread is started: threads inherit the mask.
// Returns false when the signal thread could not be set up (then the
// default actions stay in force).
bool StartSignalThread(SignalCallbacks callbacks);
void StopSignalThread();

// The ending signal that arrived first, or 0.
int PendingEndingSignal();


// Puts the default action back, unblocks the signal and raises it.
[[noreturn]] void DieBySignal(int signal);

// Crash handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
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
