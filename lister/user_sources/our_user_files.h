#pragma once
// The host BBS's own user files as a source of the list: the records of
// Users.Cnf or Users.Dat one after another, every record handed on, exactly
// as lister/user_files.h reads them.

#include "lister/user_files.h"

// The end is asked before each record, so an empty file gives none and a
// partial last record ends the program with error 100 when it is reached.
inline bool NextUser(UserFileReader& reader, UserEntry& entry) {
  if (UserFileAtEnd(reader)) return false;
  ReadUser(reader, entry);
  return true;
}
