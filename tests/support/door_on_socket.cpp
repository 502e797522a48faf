/*
 * Joins a door process to a caller through a socket pair, starting it from a shell that first
 * enters its directory.
 */
#include "tests/support/door_on_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/shell_run.h"

Child DoorOnSocket(const ScratchDir& dir, std::map<std::string, std::string> environment, LineCaller& caller,
                   const std::vector<std::string>& arguments, int err) {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  caller.Adopt(ends[0], false);
  // emplace keeps a SYSTEM the test has already set.
  environment.emplace("SYSTEM", "");
  // exec lets the door take over the shell's pid, so the Child follows the door itself.
  std::string command = "cd " + ShellQuote(dir.Root().string()) + " && exec " + ShellQuote(USERLIST_BINARY);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  Child door = Child::Exec(environment, {ends[1], ends[1], err}, "/bin/sh", {"-c", command});
  // Were this copy left open, the caller would see no end of file when the door ends.
  close(ends[1]);
  return door;
}
