/*
 * Walks an installed tree into a sorted set of relative paths, and starts an installed program in
 * a tmux pane to collect how it ended and what it showed.
 */
#include "installed_run.h"

#include <chrono>
#include <system_error>

#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

std::set<std::string> FilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  std::error_code error;
  // Errors of the walk itself land in `error` instead of being thrown: a root that cannot be
  // opened gives an empty set, a failure midway ends the walk with the files found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) files.insert(std::filesystem::relative(it->path(), root).string());
  }
  return files;
}

PaneRun RunWithoutArguments(const std::filesystem::path& program) {
  PaneRun run;
  TmuxPane pane;
  // From / with no SYSTEM: nothing of the build tree is at hand.
  if (!pane.Start("cd / && unset SYSTEM && " + ShellQuote(program.string()))) return run;
  run.status = pane.WaitForExit(std::chrono::seconds(20));
  run.screen = pane.Screen();
  return run;
}
