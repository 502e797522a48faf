// The lister's run, in the order the caller sees it.

#include "lister/list_users.h"

#include <cstdint>

#include "door/line_input.h"
#include "door/output_engine.h"
#include "door/text_display.h"
#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "platform/dos.h"

namespace {

constexpr std::uint8_t kSearchTextLength = 30;

ShortString listName;
ExitProcedure previousExit = nullptr;

// A run that ends while the list is being shown (a signal, the sysop's
// Alt-X, a hang-up at a prompt) takes the list file with it, as the
// normal end does; only a failure while building it leaves what was
// written.
void DeleteListFileExit() {
  SetExitProc(previousExit);
  if (DosFileExists(listName.View())) (void)DosDelete(listName.View());
}

}  // namespace

void ListUsers() {
  WriteAnsiLine("");
  WriteCoded("* Enter user-string to search for (Enter)=ALL: ");
  const ShortString searchText = InputLine(kSearchTextLength);
  // No line end: the ready message continues this line.
  WriteAnsi("* Hang on for a sec .. ");

  // The node files, the user file, the list into tmplst.<argument 1>.
  const ShortString nodeText = ParamStr(1);
  BuildUserList(nodeText, ChooseUserMode(ParamStr(2)), searchText);

  listName = ListFileName(nodeText);
  previousExit = ExitProc();
  SetExitProc(DeleteListFileExit);

  WriteAnsiLine("Honey, I'm ready!");
  ShowTextFile(listName, Paging::NonStop);

  // The list has been shown; it is not kept.
  IoCheck(DosDelete(listName.View()), "delete", listName.View());

  // The drop file is not written back on this end. The port is closed by
  // the exit clean-up, which would throw away what the line has not taken
  // yet: the end of the list, on a slow line.
  ResetCallerColour();
  FinishSending();
  Halt(0);
}
