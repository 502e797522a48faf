/*
 * Runs commands through popen, reading the output to its end before pclose collects the status;
 * Bbsgen builds its command line for Shell with ShellQuote.
 */
#include "tests/support/shell_run.h"

#include <sys/wait.h>

#include <cstdio>

ShellResult Shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) result.output.append(chunk, n);
  const int raw = pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ShellResult Bbsgen(const std::string& dir, const std::string& options) {
  return Shell(std::string(BBSGEN_BINARY) + " --dir " + ShellQuote(dir) + " " + options);
}
