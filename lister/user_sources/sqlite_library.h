#pragma once
// libsqlite3, loaded when an ENiGMA user base is first opened. Only that
// user base needs it, and the loader mapping and relocating it on every
// start is a sixth of a millisecond before each caller's first screen.

#include <sqlite3.h>

#include <string>

// The calls the ENiGMA reader makes, with the library's own types.
struct SqliteLibrary {
  decltype(&sqlite3_open_v2) open_v2;
  decltype(&sqlite3_busy_timeout) busy_timeout;
  decltype(&sqlite3_prepare_v2) prepare_v2;
  decltype(&sqlite3_bind_text) bind_text;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_column_text) column_text;
  decltype(&sqlite3_column_bytes) column_bytes;
  decltype(&sqlite3_column_int64) column_int64;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_errstr) errstr;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_close) close;
};

// The library's calls, loaded and resolved once (the first call, from any
// thread); nullptr when it cannot be, with the loader's words in `error`.
const SqliteLibrary* LoadSqliteLibrary(std::string& error);
