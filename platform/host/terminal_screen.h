#pragma once
// The sysop terminal: draws the machine's text video RAM on the terminal the
// program runs in and turns the sysop's keys into PC key words. All ncurses
// calls happen on one thread of its own, which sleeps until a key, a change
// of the video RAM or a request (stop, resize) comes.

#include <memory>

#include "platform/host/screen_dump.h"

class Machine;

class SysopTerminal {
 public:
  explicit SysopTerminal(Machine& machine);
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  // Takes over standard input and output. False when curses cannot drive
  // this terminal (unknown TERM); nothing is left running then.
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
