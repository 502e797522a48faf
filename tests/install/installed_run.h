#pragma once
// What an installed tree holds and what its programs do when run.

#include <filesystem>
#include <set>
#include <string>

// The regular files under `root`, as paths relative to it ("bin/userlist").
std::set<std::string> FilesUnder(const std::filesystem::path& root);

struct PaneRun {
  int status = -1;     // the exit status, -1 when the program did not end
  std::string screen;  // the terminal's rows when it ended
};

// Runs the program with no arguments on a terminal (a detached tmux pane),
// as a sysop would type its name, and waits for it to end.
PaneRun RunWithoutArguments(const std::filesystem::path& program);
