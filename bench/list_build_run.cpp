// One run of the list builder alone, for bench/list_build to time against
// cat: the node files are read, the whole list (an empty search lists
// everybody) goes into tmplst.<node> in the current directory, and the file
// is deleted again. No prompt, no display, no port.
//
// Usage: SYSTEM=<bbs dir> bench_list_build_run <node> [1]
// Exit status 0, or the DOS error number of a failed file operation.

#include <cstdio>

#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: SYSTEM=<bbs dir> %s <node> [1]\n", argv[0]);
    return 64;
  }
  SetProgramArguments(argc, argv);

  // A machine without its thread: the list needs no devices, only a screen
  // for the run-time error report (which goes to standard error as well,
  // there being no sysop terminal).
  Machine machine;
  ConsoleInit();

  const ShortString nodeText = ParamStr(1);
  BuildUserList(nodeText, ChooseUserMode(ParamStr(2)), ShortString());

  const ShortString listName = ListFileName(nodeText);
  IoCheck(DosDelete(listName.View()), "delete", listName.View());
  return 0;
}
