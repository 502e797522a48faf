#pragma once
// The sysop terminal: draws the machine's text video RAM on the terminal the
// program runs in and turns the sysop's keys into PC key words. Start sets
// ncurses up; from then on every ncurses call happens on a thread of its
// own, which sleeps until a key, a change of the video RAM, the program's
// wait for a key or a request (stop, resize) comes.

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "platform/host/screen_dump.h"

class Machine;

// The terminal the sysop sees: the one the program runs in, or a device of
// its own (DOOR_SYSOP_TTY) when standard input and output are the caller's.
struct TerminalDevice {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
};

class SysopTerminal {
 public:
  explicit SysopTerminal(Machine& machine, TerminalDevice device = {});
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  // Takes over the terminal. False when curses cannot drive it (unknown
  // TERM); nothing is left running then.
  bool Start();
  // Gives the terminal back as it was and joins the threads. Idempotent.
  void Stop();
  // The terminal was resized (any thread).
  void NotifyResize();
  // How to print the final screen on this terminal once it is given back.
  ScreenDumpStyle DumpStyle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
