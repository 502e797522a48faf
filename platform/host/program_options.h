#pragma once
// The options a Linux host may put before the door's own arguments:
//
//   userlist [--dropfile PATH] [--users KIND:PATH] <node> [1]
//
// Each option is another way to give a setting of the environment
// (--dropfile is DOOR_DROPFILE, --users is DOOR_USERS) and wins over it.
// Options come first and end at the first argument that is not one (or at
// "--"), so the node stays argument 1 exactly as typed and argument 2 keeps
// its meaning. "--name=value" is the same as "--name value".

#include <string>
#include <utility>
#include <vector>

struct ProgramOptions {
  // argv[0] and the arguments after the options, as they were typed.
  std::vector<char*> arguments;
  // Environment settings the options give, in the order given.
  std::vector<std::pair<std::string, std::string>> settings;
  // Why the command line cannot be used ("unknown option --colour"); empty
  // when it can.
  std::string error;
};

ProgramOptions ReadProgramOptions(int argc, char** argv);
