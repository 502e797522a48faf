// The lister's run, in the order the caller sees it.

#include "lister/list_users.h"

#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "platform/dos.h"

void ListUsers(const ShortString& searchText) {
  // TO WIRE (output engine, line input):
  //   1. WriteAnsiLine("")
  //   2. WriteCoded("* Enter user-string to search for (Enter)=ALL: ")
  //   3. searchText := InputLine(30)
  //   4. WriteAnsi("* Hang on for a sec .. ")
  // Until then the search text comes in as the argument.

  // 5-11: node files, user file, the list into tmplst.<argument 1>.
  const ShortString nodeText = ParamStr(1);
  BuildUserList(nodeText, ChooseUserMode(ParamStr(2)), searchText);

  // TO WIRE (output engine, file display):
  //  12. WriteAnsiLine("Honey, I'm ready!")
  //  13. ShowTextFile(ListFileName(nodeText), 1)

  // 14. The list has been shown; it is not kept.
  const ShortString listName = ListFileName(nodeText);
  IoCheck(DosDelete(listName.View()), "delete", listName.View());

  // 15. The drop file is not written back on this end.
  Halt(0);
}
