#pragma once
// Whether curses knows the sysop's terminal type (TERM) for the terminal on
// `fd`; when not, `why` says so ("TERM=vt999: unknown terminal type", "TERM
// is not set"). Asked before curses starts on it: a terminal curses cannot
// drive would show nothing at all.

#include <string>

bool TerminalTypeKnown(int fd, std::string& why);
