#pragma once

#include <string>
// Bringing the PC up and down around the system's code.

// Builds the threaded machine wired to the host: the sysop terminal when
// standard input and output are a terminal (else the screen lives in memory),
// the serial line backends from DOOR_COM<n>, the host clock; installs the
// signal and crash handlers. Called first by main().
void PlatformStartup(int argc, char** argv);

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
