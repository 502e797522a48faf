// Writes the sample users as Synchronet and ENiGMA keep them. A tool, not
// part of the door: plain C++ file I/O and libsqlite3, errors as messages.

#include "tools/sample_host_users.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/cp437.h"
#include "tools/sample_users.h"

namespace fs = std::filesystem;

namespace {

// Who a record is, beside the users the BBS's own files hold.
enum class Standing : std::uint8_t { Active, Deleted, Inactive };

// After every kExtraEvery listed users one that is not listed, deleted and
// inactive in turn: their names come from a generator of their own, so
// the listed users are the user files' exactly.
constexpr std::uint64_t kExtraEvery = 9;

struct HostUser {
  SampleUser user;
  Standing standing = Standing::Active;
};

// The sample users in file order with the extras among them.
std::vector<HostUser> HostUsers(const SampleBbsOptions& options) {
  std::vector<HostUser> all;
  SampleUserList users(options.seed, options.users, {options.callerName, options.uploadBytes, options.downloadBytes});
  SampleRandom extras(options.seed ^ 0xDE1E7EDULL);
  std::uint64_t listed = 0;
  for (SampleUser user; users.Next(user);) {
    all.push_back({user, Standing::Active});
    if (++listed % kExtraEvery == 0) {
      const bool deleted = (listed / kExtraEvery) % 2 == 1;
      all.push_back({MakeSampleUser(extras), deleted ? Standing::Deleted : Standing::Inactive});
    }
  }
  return all;
}

std::string WholeBytes(double amount) { return std::to_string(static_cast<std::uint64_t>(amount < 0 ? 0 : amount)); }

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Synchronet's misc flags as the sample users have them.
namespace misc {
constexpr std::uint32_t Deleted = 0x1, Ansi = 0x2, Colour = 0x4, Inactive = 0x40, AutoTerminal = 0x20000;
}  // namespace misc

std::uint32_t MiscOf(Standing standing) {
  std::uint32_t flags = misc::Ansi | misc::Colour | misc::AutoTerminal;
  if (standing == Standing::Deleted) flags |= misc::Deleted;
  if (standing == Standing::Inactive) flags |= misc::Inactive;
  return flags;
}

// ---- Synchronet user.tab: 65 fields, TAB after each, TABs to byte 999, LF.

constexpr std::size_t kTabRecord = 1000;
constexpr std::size_t kTabFields = 65;

std::string UserTabRecord(const HostUser& host, std::uint64_t number) {
  std::array<std::string, kTabFields> f{};
  f[0] = std::to_string(number);
  f[1] = host.user.name;  // alias
  f[2] = host.user.name;  // real name
  f[5] = "127.0.0.1";
  f[9] = "Springfield, USA";
  f[13] = "?";
  f[15] = "Telnet";
  f[16] = Hex(MiscOf(host.standing));
  for (std::size_t i : {17u, 18u, 19u, 20u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u, 40u, 41u, 43u, 45u, 46u, 56u,
                        57u, 58u, 59u, 61u, 62u}) {
    f[i] = "0";
  }
  f[22] = "DEFAULT";
  f[23] = "zip";
  f[24] = "Z";
  f[28] = f[30] = f[31] = "20250301T191502Z";
  f[42] = WholeBytes(host.user.uploadBytes);
  f[44] = WholeBytes(host.user.downloadBytes);
  f[47] = "secret";
  f[49] = "50";
  if (host.standing == Standing::Deleted) f[64] = "20250302T080000Z";
  std::string record;
  for (const std::string& field : f) record += field + '\t';
  if (record.size() > kTabRecord - 1) record.resize(kTabRecord - 1);
  record.resize(kTabRecord - 1, '\t');
  return record + '\n';
}

// ---- Synchronet user.dat: 834 bytes, ETX-padded fields, CR LF at fixed places.

constexpr std::size_t kDatRecord = 834;
constexpr std::array<std::size_t, 13> kDatLineEnds = {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828};

void PutDatField(std::string& record, std::size_t offset, std::size_t room, const std::string& text) {
  record.replace(offset, std::min(room, text.size()), text.substr(0, room));
}

std::string UserDatRecord(const HostUser& host) {
  std::string record(kDatRecord, '\x03');
  for (std::size_t at : kDatLineEnds) record.replace(at, 2, "\r\n");
  record.replace(kDatRecord - 2, 2, "\r\n");
  PutDatField(record, 0, 25, host.user.name);
  PutDatField(record, 25, 25, host.user.name);
  PutDatField(record, 276, 30, "Springfield, USA");
  // Ten digits hold up to 9.3 GB, more than any sample user moves.
  PutDatField(record, 445, 10, WholeBytes(host.user.uploadBytes));
  PutDatField(record, 460, 10, WholeBytes(host.user.downloadBytes));
  PutDatField(record, 497, 2, "50");
  PutDatField(record, 538, 8, Hex(MiscOf(host.standing)));
  return record;
}

std::string WriteSbbs(const std::vector<HostUser>& users, const fs::path& path, bool tab) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot create " + path.string();
  std::string block;
  std::uint64_t number = 0;
  for (const HostUser& host : users) {
    block += tab ? UserTabRecord(host, ++number) : UserDatRecord(host);
    if (block.size() >= (1 << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.close();
  return out ? "" : "cannot write " + path.string();
}

// ---- ENiGMA: user, user_property, user_group_member.

constexpr const char* kEnigmaSchema =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA foreign_keys = ON;"
    "CREATE TABLE IF NOT EXISTS user ("
    " id INTEGER PRIMARY KEY,"
    " user_name VARCHAR NOT NULL,"
    " UNIQUE(user_name));"
    "CREATE TABLE IF NOT EXISTS user_property ("
    " user_id INTEGER NOT NULL,"
    " prop_name VARCHAR NOT NULL,"
    " prop_value VARCHAR,"
    " UNIQUE(user_id, prop_name),"
    " FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
    "CREATE INDEX IF NOT EXISTS user_property_id_and_name_index0 ON user_property (user_id, prop_name);"
    "CREATE TABLE IF NOT EXISTS user_group_member ("
    " group_name VARCHAR NOT NULL,"
    " user_id INTEGER NOT NULL,"
    " UNIQUE(group_name, user_id));";

// account_status: 0 disabled, 1 inactive, 2 active, 3 locked out for now.
constexpr const char* kDisabled = "0";
constexpr const char* kInactive = "1";
constexpr const char* kActive = "2";
constexpr const char* kLocked = "3";
// Every so many listed users one is locked out (still listed).
constexpr std::uint64_t kLockedEvery = 13;

// The one user whose name code page 437 has no letters for (written as
// UTF-8, as ENiGMA stores every name).
constexpr const char* kForeignName = "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82kiewski";  // Łukasz Żółkiewski

// The sample names are code page 437; ENiGMA keeps UTF-8.
std::string Utf8Of(const std::string& cp437) {
  std::string utf8;
  for (unsigned char byte : cp437) {
    char encoded[4];
    utf8.append(encoded, EncodeUtf8(Cp437TextCharacter(byte), encoded));
  }
  return utf8;
}

class Database {
 public:
  explicit Database(const fs::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail();
  }
  ~Database() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& Error() const { return error_; }
  void Run(const char* sql) {
    if (error_.empty() && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (error_.empty() && sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Fail();
    statements_.push_back(s);
    return s;
  }
  // Binds the texts to ?1, ?2, ... and runs the statement once.
  void Insert(sqlite3_stmt* s, std::initializer_list<std::string> values) {
    if (!error_.empty()) return;
    int index = 0;
    for (const std::string& v : values) sqlite3_bind_text(s, ++index, v.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) Fail();
    sqlite3_reset(s);
  }

 private:
  void Fail() {
    if (error_.empty()) error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  }
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::string error_;
};

std::string WriteEnigma(const std::vector<HostUser>& users, const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    fs::remove(path.string() + suffix, ignored);
  }
  Database db(path);
  db.Run(kEnigmaSchema);
  db.Run("BEGIN");
  sqlite3_stmt* addUser = db.Prepare("INSERT INTO user (id, user_name) VALUES (?1, ?2)");
  sqlite3_stmt* addProperty = db.Prepare("INSERT INTO user_property (user_id, prop_name, prop_value) VALUES (?1, ?2, ?3)");
  sqlite3_stmt* addMember = db.Prepare("INSERT INTO user_group_member (group_name, user_id) VALUES (?1, ?2)");

  // Each name once, as the database allows: a name that comes again gets
  // its user number after it.
  std::set<std::string> names;
  std::uint64_t id = 0;
  std::uint64_t listed = 0;
  auto add = [&](const std::string& name, const SampleUser& user, const char* status) {
    const std::string number = std::to_string(++id);
    std::string unique = name;
    if (!names.insert(unique).second) names.insert(unique += " " + number);
    db.Insert(addUser, {number, unique});
    db.Insert(addProperty, {number, "real_name", unique});
    db.Insert(addProperty, {number, "location", "Springfield, USA"});
    if (user.uploadBytes > 0) db.Insert(addProperty, {number, "ul_total_bytes", WholeBytes(user.uploadBytes)});
    db.Insert(addProperty, {number, "dl_total_bytes", WholeBytes(user.downloadBytes)});
    db.Insert(addProperty, {number, "login_count", "12"});
    db.Insert(addProperty, {number, "account_status", status});
    db.Insert(addMember, {"users", number});
  };
  for (const HostUser& host : users) {
    const char* status = host.standing == Standing::Deleted    ? kDisabled
                         : host.standing == Standing::Inactive ? kInactive
                         : ++listed % kLockedEvery == 0        ? kLocked
                                                               : kActive;
    add(Utf8Of(host.user.name), host.user, status);
  }
  add(kForeignName, SampleUser{"", 0, 1048576}, kActive);
  db.Run("COMMIT");
  return db.Error().empty() ? "" : path.string() + ": " + db.Error();
}

}  // namespace

std::optional<HostUserBase> HostUserBaseNamed(std::string_view name) {
  if (name == "sbbs") return HostUserBase::SbbsUserTab;
  if (name == "sbbs-dat") return HostUserBase::SbbsUserDat;
  if (name == "enigma") return HostUserBase::Enigma;
  return std::nullopt;
}

HostUsersResult WriteSampleHostUsers(const SampleBbsOptions& options, HostUserBase base, const fs::path& root) {
  HostUsersResult result;
  const std::vector<HostUser> users = HostUsers(options);
  fs::path path;
  if (base == HostUserBase::Enigma) {
    path = root / "db" / "user.sqlite3";
    if (result.error = MakeDirectory(path.parent_path()); !result.error.empty()) return result;
    result.error = WriteEnigma(users, path);
    result.setting = "enigma:" + path.string();
  } else {
    const bool tab = base == HostUserBase::SbbsUserTab;
    path = root / "data" / "user" / (tab ? "user.tab" : "user.dat");
    if (result.error = MakeDirectory(path.parent_path()); !result.error.empty()) return result;
    result.error = WriteSbbs(users, path, tab);
    result.setting = "sbbs:" + path.string();
  }
  return result;
}
