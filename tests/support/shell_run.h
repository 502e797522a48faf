#pragma once
// Running a command line through sh, as a user would type it.

#include <string>

struct ShellResult {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

ShellResult Shell(const std::string& command);

// The text in single quotes for sh, quotes inside it included.
std::string ShellQuote(const std::string& text);

// bbsgen writing a sample BBS into `dir`; `options` as typed (sh reads them).
ShellResult Bbsgen(const std::string& dir, const std::string& options);
