#pragma once
// The sysop terminal: draws the machine's text video RAM on the terminal the
// program runs in and turns the sysop's keys into PC key words. ncurses
// runs on a thread of its own, which sleeps until a key, a change of the
// video RAM, the program's wait for a key or a request (stop, resize)
// comes, and under a lock on the main line for the moments it waits for a
// key: there it reads a key that arrives and draws what it left on the
// screen, and the first of the two threads to need ncurses sets it up.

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

  // Starts taking over the terminal: curses is set up by the drawing thread
  // or the main line, whichever needs it first, while the caller goes on.
  // False when even that cannot begin; nothing is left running then.
  bool Start();
  // Whether curses drives the terminal, setting it up now if neither
  // thread has yet. False when it cannot (unknown TERM): the terminal is
  // left as it was and nothing of this object runs any more, but it must
  // outlive any NotifyResize already under way. Main line.
  bool Attached();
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
