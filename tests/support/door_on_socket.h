#pragma once
// The real door started as a host runs it on standard I/O: its standard
// input and output a socket whose other end is the caller's.

#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"

// The door in `dir` (its current directory) with `arguments` and
// `environment` (SYSTEM empty unless it names one); `caller` adopts the
// socket's other end. Its standard error is `err`, or with -1 the child's
// pipe (Child::ErrorText).
Child DoorOnSocket(const ScratchDir& dir, std::map<std::string, std::string> environment, LineCaller& caller,
                   const std::vector<std::string>& arguments = {"1"}, int err = -1);
