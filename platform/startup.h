#pragma once

#include <string>
// Bringing the PC up and down around the system's code.

// What the door knows of its call before the sysop's terminal and the lines
// come up: a host's drop file may say that the caller is on the door's
// standard streams, which are then not the sysop's.
struct StartCall {
  bool known = false;  // false: the lines are as DOOR_COM<n> say, no more
  bool local = false;  // at the sysop's keyboard: no line is needed
  int portIndex = 0;   // the call's port, 0 for COM1
  // A descriptor the host says is the caller's socket (above 2), -1 for
  // none: the caller is on it if it is a connected socket, else on the
  // standard streams.
  int socketFd = -1;
  std::string source;  // the setting the call came from, for messages
  // The call cannot be had (a bad drop file): the run ends with this
  // message before the door starts.
  std::string error;
};
// Called once the lines of DOOR_COM<n> are known (PlatformHasLine answers),
// before the terminal and the lines come up. An explicit DOOR_COM<n> for
// the call's port always wins: the port then keeps that line.
using StartCallProbe = StartCall (*)();

// Builds the threaded machine wired to the host: the sysop terminal when
// standard input and output are a terminal (else the screen lives in memory),
// the serial line backends from DOOR_COM<n> and `probe`'s call, the host
// clock; installs the signal and crash handlers. Called first by main().
void PlatformStartup(int argc, char** argv, StartCallProbe probe = nullptr);

// Stops the machine thread, closes the backends and restores the sysop
// terminal, leaving the last screen visible. Safe to call more than once and
// when nothing was started. Halt calls it after the exit chain.
void PlatformShutdown();

// True while the sysop terminal is attached (standard input and output are a
// terminal and ncurses drew it). The run-time error report also goes to
// standard error when this is false.
bool PlatformHasTerminal();

// A DOOR_COM<n> gave port index `portIndex` (0 for COM1) a line.
bool PlatformHasLine(int portIndex);

// A setting the door cannot run with (a bad drop file, user base or line):
// the message goes to the sysop's screen and standard error, and the run
// ends with status 1 before the door starts, nothing of the BBS touched.
[[noreturn]] void PlatformFailStart(const std::string& message);

// Called by the platform face at its calls (key tests, console writes, the
// DOS read and write calls): when an ending signal arrived (SIGTERM, SIGHUP,
// SIGINT and the others of platform/host/signals.h), runs the exit chain
// from this (main) thread, shuts the platform down and dies by that signal.
void ServicePendingSignal();

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), servicing an
// ending signal that arrives meanwhile: for descriptors whose reads and
// writes can wait for ever (devices), so that no signal waits with them.
void WaitForDescriptor(int fd, short events);
