// ENiGMA's user database through libsqlite3 (loaded at run time), read-only.

#include "lister/user_sources/enigma_user_base.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lister/user_sources/sqlite_library.h"
#include "platform/cp437_text.h"
#include "platform/dos.h"

namespace {

// The properties are rows of a key/value table; each user's are found
// through its index on (user_id, prop_name). The names are bound, never
// written into the text.
constexpr const char* kListQuery =
    "SELECT u.user_name,"
    " (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = ?1),"
    " (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = ?2)"
    " FROM user AS u"
    " WHERE CAST((SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = ?3) AS INTEGER)"
    " IN (2, 3)"
    " ORDER BY u.id";
constexpr const char* kUploadProperty = "ul_total_bytes";
constexpr const char* kDownloadProperty = "dl_total_bytes";
constexpr const char* kStatusProperty = "account_status";

// The header's write and read versions are 2 in WAL mode.
constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kWriteVersion = 18;
constexpr std::uint8_t kWalVersion = 2;

bool InWalMode(const std::string& hostPath) {
  std::FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (file == nullptr) return false;
  std::array<unsigned char, kHeaderSize> header{};
  const bool whole = std::fread(header.data(), 1, header.size(), file) == header.size();
  std::fclose(file);
  return whole && header[kWriteVersion] == kWalVersion;
}

bool Exists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// A path as a file: URI, every byte but the plain ones escaped.
std::string FileUri(const std::string& hostPath) {
  std::string uri = "file:";
  for (unsigned char c : hostPath) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '-' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

// A column as a whole number of bytes: counters are decimal text ("123",
// or "123.0" as some installs stored them), a missing row NULL, which is 0.
double Bytes(const EnigmaUserReader& reader, int column) {
  return static_cast<double>(reader.sqlite->column_int64(reader.query, column));
}

}  // namespace

int OpenEnigmaUserBase(EnigmaUserReader& reader, const std::string& hostPath, std::string& error) {
  reader = EnigmaUserReader{};
  reader.name = hostPath;
  if (!Exists(hostPath)) {
    error = "no such file";
    return SQLITE_CANTOPEN;
  }
  const SqliteLibrary* sqlite = LoadSqliteLibrary(error);
  if (sqlite == nullptr) return kEnigmaNoLibrary;
  // A database in WAL mode whose -shm is not there is not open anywhere:
  // a reader would leave a -wal and a -shm of its own beside it. Read as
  // it lies on disk instead; the BBS, once running again, makes its own.
  const bool closedWal = InWalMode(hostPath) && !Exists(hostPath + "-shm");
  const std::string name = closedWal ? FileUri(hostPath) + "?immutable=1" : hostPath;
  const int flags = SQLITE_OPEN_READONLY | (closedWal ? SQLITE_OPEN_URI : 0);
  int result = sqlite->open_v2(name.c_str(), &reader.db, flags, nullptr);
  if (result == SQLITE_OK) {
    sqlite->busy_timeout(reader.db, kEnigmaBusyMs);
    result = sqlite->prepare_v2(reader.db, kListQuery, -1, &reader.query, nullptr);
  }
  if (result == SQLITE_OK) result = sqlite->bind_text(reader.query, 1, kUploadProperty, -1, SQLITE_STATIC);
  if (result == SQLITE_OK) result = sqlite->bind_text(reader.query, 2, kDownloadProperty, -1, SQLITE_STATIC);
  if (result == SQLITE_OK) result = sqlite->bind_text(reader.query, 3, kStatusProperty, -1, SQLITE_STATIC);
  if (result != SQLITE_OK) {
    error = reader.db != nullptr ? sqlite->errmsg(reader.db) : sqlite->errstr(result);
    sqlite->finalize(reader.query);
    sqlite->close(reader.db);
    reader = EnigmaUserReader{};
    return result;
  }
  reader.sqlite = sqlite;
  return SQLITE_OK;
}

DosError EnigmaErrorNumber(int result) {
  const int primary = result & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? DosError::LockViolation : DosError::DiskReadError;
}

bool NextUser(EnigmaUserReader& reader, UserEntry& entry) {
  const SqliteLibrary& sqlite = *reader.sqlite;
  const int result = sqlite.step(reader.query);
  if (result == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite.column_text(reader.query, 0));
    const int length = sqlite.column_bytes(reader.query, 0);
    entry.name = Utf8ToCp437(name != nullptr ? std::string_view(name, static_cast<std::size_t>(length)) : "");
    entry.uploadAmount = Bytes(reader, 1);
    entry.downloadAmount = Bytes(reader, 2);
    return true;
  }
  if (result == SQLITE_DONE) return false;
  const DosError error = EnigmaErrorNumber(result);
  const std::string what = reader.name + " (" + sqlite.errmsg(reader.db) + ")";
  CloseEnigmaUserBase(reader);
  RunTimeError(error, "read", what);
}

void CloseEnigmaUserBase(EnigmaUserReader& reader) {
  // Nothing is open unless the open went through.
  if (reader.sqlite == nullptr) return;
  reader.sqlite->finalize(reader.query);
  reader.sqlite->close(reader.db);
  reader.query = nullptr;
  reader.db = nullptr;
}
