// The list from ENiGMA's SQLite user database: who is listed, names in
// code page 437, missing counts, the caller's colour; the database only
// ever read, also while the BBS holds a write transaction open.

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "lister/user_sources/enigma_user_base.h"
#include "platform/cp437_text.h"
#include "tests/support/holding_process.h"
#include "tests/support/shell_run.h"
#include "tests/user_sources/host_base_fixture.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
    "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR,"
    " UNIQUE(user_id, prop_name), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
    "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name);"
    "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL,"
    " UNIQUE(group_name, user_id));";

// Runs SQL on a database of the test's own; "" or SQLite's message.
std::string Sql(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
  std::string text = message != nullptr ? message : "error";
  sqlite3_free(message);
  return text;
}

class EnigmaListTest : public HostBaseFixture {
 public:
  std::string DbPath() const { return dir.Path("db/user.sqlite3"); }

  // The users of every case below, in `journal` mode (WAL, as ENiGMA
  // runs, or the older DELETE).
  void MakeDatabase(const std::string& journal) {
    std::filesystem::create_directories(dir.Path("db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    const auto user = [](int id, const std::string& name, const char* status, const char* up, const char* down) {
      std::string sql = "INSERT INTO user VALUES (" + std::to_string(id) + ", '" + name + "');";
      const auto property = [&](const char* key, const char* value) {
        if (value != nullptr) {
          sql += "INSERT INTO user_property VALUES (" + std::to_string(id) + ", '" + key + "', '" + value + "');";
        }
      };
      property("real_name", "Someone");
      property("account_status", status);
      property("ul_total_bytes", up);
      property("dl_total_bytes", down);
      return sql;
    };
    const std::string sql = "PRAGMA journal_mode = " + journal + ";" + kSchema + "BEGIN;" +
                            user(1, "sysop", "2", "1048576", "2097152") +
                            user(2, "Disabled Dan", "0", "0", "0") + user(3, "Waiting Will", "1", "0", "0") +
                            user(4, "Locked Lou", "3", "0", "0") +
                            user(5, "No Upload", "2", nullptr, "1572864.0") +  // as some installs stored it
                            user(6, "\xC5\x81ukasz", "2", "0", "0") +          // Ł is not in code page 437
                            user(7, "Jos\xC3\xA9", "2", "0", "0") +            // é is (82h)
                            user(8, "joe caller", "2", "3145728", nullptr) +
                            user(9, "No Status", nullptr, "0", "0") + "COMMIT;";
    ASSERT_EQ(Sql(db, sql), "");
    sqlite3_close(db);
  }

  static std::string ExpectedBody() {
    // 17 + 22 + 21 + 18 = 78, and José's 16 would not fit.
    return std::string(1, ' ') + Entry("sysop", "1.0", "2.0") + Entry("Locked Lou", "0.0", "0.0") +
           Entry("No Upload", "0.0", "1.5") + Entry("?ukasz", "0.0", "0.0");
  }
  static std::string ExpectedLast() {
    return std::string(20, ' ') + Entry("Jos\x82", "0.0", "0.0") + Entry("joe caller", "3.0", "0.0", true);
  }
};

TEST_F(EnigmaListTest, ListsActiveAndLockedUsersWithTheirNamesInCodePage437) {
  for (const char* journal : {"WAL", "DELETE"}) {
    SCOPED_TRACE(journal);
    std::filesystem::remove_all(dir.Path("db"));
    MakeDatabase(journal);
    WriteNodeFiles("JOE CALLER");
    const FileState before = StateOf("db/user.sqlite3");
    UseUsers("enigma:" + DbPath());

    BuildUserList("1", UserMode::UsersCnf, "");

    EXPECT_EQ(ListFile(), Expected({ExpectedBody(), ExpectedLast()}));
    // Not a byte of the database changed, and nothing was left beside it.
    EXPECT_EQ(StateOf("db/user.sqlite3"), before);
    for (const char* beside : {"db/user.sqlite3-wal", "db/user.sqlite3-shm", "db/user.sqlite3-journal"}) {
      EXPECT_FALSE(dir.Exists(beside)) << beside;
    }
  }
}

// A second process in the BBS's place: opens the database, begins a write
// transaction, changes a count and adds a user, says so, and commits when
// told; LetGo says whether every step went through.
HoldingProcess BbsWriter(const std::string& path, const char* begin) {
  sqlite3* db = nullptr;  // the child's
  return HoldingProcess(
      [&] {
        return sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
               Sql(db, std::string(begin) +
                           "UPDATE user_property SET prop_value = '104857600' WHERE user_id = 1 AND"
                           " prop_name = 'ul_total_bytes';"
                           "INSERT INTO user VALUES (10, 'Newcomer');"
                           "INSERT INTO user_property VALUES (10, 'account_status', '2');") == "";
      },
      [&] {
        const bool committed = Sql(db, "COMMIT;") == "";
        sqlite3_close(db);
        return committed;
      });
}

TEST_F(EnigmaListTest, WhileTheBbsWritesInWalModeTheListIsTheCommittedOne) {
  MakeDatabase("WAL");
  WriteNodeFiles("joe caller");
  UseUsers("enigma:" + DbPath());
  HoldingProcess writer = BbsWriter(DbPath(), "BEGIN IMMEDIATE;");
  ASSERT_TRUE(writer.Ok());
  const FileState dbBefore = StateOf("db/user.sqlite3");
  const FileState walBefore = StateOf("db/user.sqlite3-wal");
  ASSERT_TRUE(walBefore.exists);

  const auto start = std::chrono::steady_clock::now();
  BuildUserList("1", UserMode::UsersCnf, "");
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(ListFile(), Expected({ExpectedBody(), ExpectedLast()}));
  // The reader never waited for the writer: nothing of its busy time went.
  EXPECT_LT(took, std::chrono::milliseconds(kEnigmaBusyMs));
  EXPECT_EQ(StateOf("db/user.sqlite3"), dbBefore);
  EXPECT_EQ(StateOf("db/user.sqlite3-wal"), walBefore);

  ASSERT_TRUE(writer.LetGo()) << "the BBS's commit failed";
  BuildUserList("1", UserMode::UsersCnf, "");
  const std::string after = ListFile();
  EXPECT_NE(after.find(Entry("sysop", "100.0", "2.0")), std::string::npos) << after;
  EXPECT_NE(after.find(Entry("Newcomer", "0.0", "0.0")), std::string::npos) << after;
}

TEST_F(EnigmaListTest, AWriterThatKeepsARollbackJournalDatabaseEndsTheRunWithError33) {
  MakeDatabase("DELETE");
  WriteNodeFiles("joe caller");
  UseUsers("enigma:" + DbPath());
  HoldingProcess writer = BbsWriter(DbPath(), "BEGIN EXCLUSIVE;");
  ASSERT_TRUE(writer.Ok());
  EXPECT_EXIT(BuildUserList("1", UserMode::UsersCnf, ""), testing::ExitedWithCode(33),
              "Runtime error 33: Lock violation\nwhile (opening|reading) .*user\\.sqlite3 \\(database is locked\\)\n");
  EXPECT_TRUE(writer.LetGo()) << "the BBS's commit failed";
}

// The start-up check meets the same writer: the run ends before the door
// starts, saying what holds the database rather than calling it damaged.
TEST_F(EnigmaListTest, AWriterHoldingTheDatabaseAtTheStartUpCheckEndsTheRunSayingSo) {
  MakeDatabase("DELETE");
  WriteNodeFiles("joe caller");
  UseUsers("enigma:" + DbPath());
  HoldingProcess writer = BbsWriter(DbPath(), "BEGIN EXCLUSIVE;");
  ASSERT_TRUE(writer.Ok());
  const ShellResult run = Shell(std::string(USERLIST_BINARY) + " 1 </dev/null");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output, "DOOR_USERS=enigma:" + DbPath() + ": held locked by a writer (database is locked)\n");
  EXPECT_FALSE(dir.Exists("tmplst.1"));
  EXPECT_TRUE(writer.LetGo()) << "the BBS's commit failed";
}

TEST_F(EnigmaListTest, BbsgensDatabaseListsItsUsersAndTheOneWithAForeignName) {
  const ShellResult made = Bbsgen(dir.Root().string(), "--users 20 --users enigma --name 'Joe Caller'");
  ASSERT_EQ(made.status, 0) << made.output;
  BuildUserList("1", UserMode::UsersCnf, "");
  const std::string fromUsersCnf = ListFile();
  const FileState before = StateOf("db/user.sqlite3");
  UseUsers("enigma:" + DbPath());
  BuildUserList("1", UserMode::UsersCnf, "");
  const std::string fromEnigma = ListFile();
  // The same lines up to the last, which also has the user whose name is
  // not in code page 437.
  const std::size_t lastLine = fromUsersCnf.rfind("\r\n", fromUsersCnf.find("\r\n\r\n@X01", 200) - 1);
  ASSERT_NE(lastLine, std::string::npos);
  EXPECT_EQ(fromEnigma.substr(0, lastLine), fromUsersCnf.substr(0, lastLine));
  EXPECT_NE(fromEnigma.find("@X03?ukasz ?\xA2?kiewski@X07 [@X050.0@X03/@X051.0@X07],"), std::string::npos)
      << fromEnigma;
  EXPECT_NE(fromEnigma.find("@X09Joe Caller"), std::string::npos);
  EXPECT_EQ(StateOf("db/user.sqlite3"), before);
  EXPECT_FALSE(dir.Exists("db/user.sqlite3-shm"));
}

TEST_F(EnigmaListTest, ADamagedDatabaseEndsTheRunWithError30AndSqlitesWords) {
  MakeDatabase("DELETE");
  WriteNodeFiles("joe caller");
  // The schema (page 1) stays; the tables' pages become noise.
  std::string bytes = dir.Read("db/user.sqlite3");
  ASSERT_GT(bytes.size(), 4096u);
  for (std::size_t at = 4096; at < bytes.size(); ++at) bytes[at] = static_cast<char>(0xA5 ^ (at * 7));
  ASSERT_TRUE(dir.Write("db/user.sqlite3", bytes));
  UseUsers("enigma:" + DbPath());
  EXPECT_EXIT(BuildUserList("1", UserMode::UsersCnf, ""), testing::ExitedWithCode(30),
              "Runtime error 30: Read fault\nwhile reading .*user\\.sqlite3 \\(database disk image is malformed\\)\n");
}

TEST(EnigmaNames, Utf8BecomesCodePage437) {
  struct Case {
    std::string utf8;
    std::string shown;
  } const cases[] = {
      {"Ann", "Ann"},
      {"Jos\xC3\xA9 M\xC3\xBCller", "Jos\x82 M\x81ller"},  // letters the code page has
      {"\xE2\x96\x91\xC2\xBD", "\xB0\xAB"},                // a shade and a half, too
      {"\xC5\x81ukasz", "?ukasz"},                              // one it lacks
      {"\xF0\x9F\x98\x80!", "?!"},                            // four bytes, one character
      {"a\x01" "b\x7F", "a?b?"},                               // controls are not shown
      {"\xFF\xC3", "??"},                                       // not UTF-8, cut short
      {"\xC0\xAF\xED\xA0\x80", "?????"},                      // overlong, a surrogate
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp437(c.utf8).Str(), c.shown);
  }
}

}  // namespace
