#pragma once
// The sysop terminal: draws the machine's text video RAM on the terminal the
// program runs in and turns the sysop's keys into PC key words. ncurses
// runs on a thread of its own, which sleeps until a key, a change of the
// video RAM, the program's wait for a key or a request (stop, resize)
// comes, and under a lock on the main line for the moments it waits for a
// key: there it reads a key that arrives and draws what it left on the
// screen, and the first of the two threads to need ncurses sets it up.

#include <cstdio>
#include <functional>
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

  enum class StartResult {
    Started,
    // curses cannot drive the terminal: no description of TERM's type.
    UnknownType,
    // The descriptors and streams it needs could not be had.
    Failed,
  };
  // Starts taking over the terminal. curses is set up here, on the calling
  // line, as a bare curses program sets it up before anything else: the
  // description is read once, and this line's memory is warm for it. A
  // terminal that is not taking output (a stalled connection) is left to
  // the drawing thread or the main line's first wait for a key, whichever
  // needs it first, so that the start does not wait for it. Nothing is left
  // running unless the result is Started. `onDrawingThread`, when given, is
  // the first thing the drawing thread does (work the main line need not
  // wait for).
  StartResult Start(std::function<void()> onDrawingThread = {});
  // Whether curses drives the terminal, setting it up now if neither
  // thread has yet. False when it cannot: the terminal is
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
