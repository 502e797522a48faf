// One run of the list builder alone, for bench/list_build to time against
// cat: the node files are read, the whole list (an empty search lists
// everybody) goes into tmplst.<node> in the current directory, and the file
// is deleted again (kept with --keep, for the size of the list). No prompt,
// no display, no port.
//
// Usage: SYSTEM=<bbs dir> bench_list_build_run [--keep] <node> [1]
// Exit status 0, or the DOS error number of a failed file operation.

#include <cstdio>
#include <cstring>

#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"

int main(int argc, char** argv) {
  const bool keep = argc > 1 && std::strcmp(argv[1], "--keep") == 0;
  if (keep) {
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: SYSTEM=<bbs dir> %s [--keep] <node> [1]\n", argv[0]);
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

  if (keep) return 0;
  const ShortString listName = ListFileName(nodeText);
  IoCheck(DosDelete(listName.View()), "delete", listName.View());
  return 0;
}
