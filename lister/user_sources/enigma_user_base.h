#pragma once
// ENiGMA's user database (SQLite): each user of the `user` table whose
// account_status property is active (2) or locked out for a while (3), in
// the order of their ids, with user_name as the name (UTF-8, taken into
// code page 437) and the ul_total_bytes and dl_total_bytes properties (0
// when a user has none). Disabled (0) and inactive (1) users are left
// out; a deleted user has no row.
//
// The BBS keeps the database open and writes it while it runs. The door
// opens it read-only, never writes it, and holds no transaction beyond the
// one query: in WAL mode it sees what was committed when the query began
// and never stands in a writer's way; in the older rollback mode it waits
// for a writer's commit no longer than kEnigmaBusyMs.

#include <string>
#include <string_view>

#include "lister/user_files.h"
#include "platform/dos_error.h"

struct sqlite3;
struct sqlite3_stmt;
struct SqliteLibrary;

constexpr int kEnigmaBusyMs = 2000;
// What OpenEnigmaUserBase returns when libsqlite3 cannot be loaded: a
// value no SQLite result code takes.
constexpr int kEnigmaNoLibrary = -1;

struct EnigmaUserReader {
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
  const SqliteLibrary* sqlite = nullptr;  // set once the query is prepared
  std::string name;  // the path, for reports
};

// Opens the database and prepares the query: SQLITE_OK, or SQLite's
// result code with its word for what is wrong in `error` (no such file,
// not a database, no such table, locked) and nothing left open;
// kEnigmaNoLibrary with the loader's words when libsqlite3 cannot be loaded.
int OpenEnigmaUserBase(EnigmaUserReader& reader, const std::string& hostPath, std::string& error);
// The run-time error number of a failed SQLite call: 33 when a writer held
// the database past the busy time, 30 for anything else.
DosError EnigmaErrorNumber(int result);
// A failure while reading (a damaged page, a writer that holds the
// database past the busy time) ends the program with the run-time error
// report: error 30 (33 for the busy one) and what SQLite said.
bool NextUser(EnigmaUserReader& reader, UserEntry& entry);
void CloseEnigmaUserBase(EnigmaUserReader& reader);
