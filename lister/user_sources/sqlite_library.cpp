// libsqlite3 through dlopen: see sqlite_library.h for why.

#include "lister/user_sources/sqlite_library.h"

#include <dlfcn.h>

#include "platform/shared_library.h"

namespace {

// Opens the SQLite shared library on first request, resolves a fixed set of calls into a table,
// and hands out a pointer to it. Load does the work once, and LoadSqliteLibrary keeps its outcome,
// success or failure, for the rest of the run.
constexpr const char* kSqliteLibraryName = "libsqlite3.so.0";

struct Loaded {
  SqliteLibrary library{};
  std::string error;  // empty when every call was found
};

Loaded Load() {
  Loaded loaded;
  void* handle = OpenSharedLibrary(kSqliteLibraryName, loaded.error);
  if (handle == nullptr) return loaded;
  SqliteLibrary& l = loaded.library;
  std::string& e = loaded.error;
  // The chain stops at the first call that cannot be resolved, so later pointers stay null from
  // the value initialisation and the table is of use only when all is true.
  const bool all = ResolveLibraryCall(handle, "sqlite3_open_v2", l.open_v2, e) &&
                   ResolveLibraryCall(handle, "sqlite3_busy_timeout", l.busy_timeout, e) &&
                   ResolveLibraryCall(handle, "sqlite3_prepare_v2", l.prepare_v2, e) &&
                   ResolveLibraryCall(handle, "sqlite3_bind_text", l.bind_text, e) &&
                   ResolveLibraryCall(handle, "sqlite3_step", l.step, e) &&
                   ResolveLibraryCall(handle, "sqlite3_column_text", l.column_text, e) &&
                   ResolveLibraryCall(handle, "sqlite3_column_bytes", l.column_bytes, e) &&
                   ResolveLibraryCall(handle, "sqlite3_column_int64", l.column_int64, e) &&
                   ResolveLibraryCall(handle, "sqlite3_errmsg", l.errmsg, e) &&
                   ResolveLibraryCall(handle, "sqlite3_errstr", l.errstr, e) &&
                   ResolveLibraryCall(handle, "sqlite3_finalize", l.finalize, e) &&
                   ResolveLibraryCall(handle, "sqlite3_close", l.close, e);
  // A whole library stays loaded to the end: readers hold its handles.
  if (!all) dlclose(handle);
  return loaded;
}

}  // namespace

const SqliteLibrary* LoadSqliteLibrary(std::string& error) {
  // The language runs this initialiser once even when threads arrive together; a failed load is
  // kept too, so later calls report the same error without another try.
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  // The table is static, so callers may keep the pointer; error is left untouched here.
  return &loaded.library;
}
