// The list from Synchronet's user base: which records are listed, the
// figures and the caller's colour, a base the BBS has locked, and that the
// BBS's file is only read.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "lister/user_sources/sbbs_user_base.h"
#include "tests/support/holding_process.h"
#include "tests/support/shell_run.h"
#include "tests/user_sources/host_base_fixture.h"

namespace {

using SbbsListTest = HostBaseFixture;

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(SbbsListTest, UserTabListsActiveWholeRecordsOnly) {
  WriteNodeFiles("Joe Caller");
  std::string notWhole = TabRecord("7", "Fay", "0", "0", "0");
  notWhole.back() = '\t';  // no LF: a record being written
  const std::string file = TabRecord("1", "Ann", "20006", "1048576", "0") +
                           TabRecord("2", "Bob", "20007", "0", "0") +   // deleted
                           TabRecord("3", "Cid", "40", "0", "0") +      // inactive
                           std::string(999, '\t') + "\n" +              // an empty record
                           TabRecord("5", "JOE CALLER", "6", "1572864", "3145728") +
                           TabRecord("9", "Eve", "0", "0", "0") +       // another user's number
                           notWhole +
                           TabRecord("8", "Gus", "", "", "") +          // no flags, no counts
                           TabRecord("9", "Hal", "4", "10737418240", "104858") +
                           TabRecord("10", "", "0", "0", "0") +         // no alias
                           TabRecord("11", "Ida", "0", "0", "0").substr(0, 500);  // a user being added
  ASSERT_TRUE(dir.Write("sbbs/user.tab", file));
  const FileState before = StateOf("sbbs/user.tab");
  UseUsers("sbbs:" + dir.Path("sbbs/user.tab"));

  BuildUserList("1", UserMode::UsersCnf, "");

  // Widths 15 + 22 + 15 + 19 = 71: (79 - 71) div 2 blanks.
  EXPECT_EQ(ListFile(), Expected({std::string(4, ' ') + Entry("Ann", "1.0", "0.0") +
                                  Entry("JOE CALLER", "1.5", "3.0", true) + Entry("Gus", "0.0", "0.0") +
                                  Entry("Hal", "10240.0", "0.1")}));
  EXPECT_EQ(StateOf("sbbs/user.tab"), before);
}

// A user.tab line from its fields by number (the rest empty), cut or
// padded with TABs to 999 bytes, then LF.
std::string TabLine(const std::map<std::size_t, std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < 65; ++i) {
    const auto field = fields.find(i);
    line += (field == fields.end() ? "" : field->second) + '\t';
  }
  line.resize(999, '\t');
  return line + '\n';
}

// The list's entries in order: name, upload and download figures.
std::vector<std::array<std::string, 3>> EntriesOf(const std::string& list) {
  static const std::regex entry("@X0[39](.*?)@X07 \\[@X05(.*?)@X03/@X05(.*?)@X07\\],");
  std::vector<std::array<std::string, 3>> found;
  for (auto at = std::sregex_iterator(list.begin(), list.end(), entry); at != std::sregex_iterator(); ++at) {
    found.push_back({(*at)[1], (*at)[2], (*at)[3]});
  }
  return found;
}

TEST_F(SbbsListTest, UserTabFieldsAreReadWhereverTheyLieAndHoweverLong) {
  struct Case {
    const char* what;
    std::map<std::size_t, std::string> fields;  // field 0, unless given, is the record's place
    std::array<std::string, 3> entry;           // empty: not listed
  };
  const std::string blocks(44, 'r');  // real name pushing field 16 to byte 63, then 64
  const std::vector<Case> cases = {
      {"fields past byte 960", {{1, "Ann"}, {2, std::string(900, 'r')}, {42, "1048576"}, {44, "2097152"}},
       {"Ann", "1.0", "2.0"}},
      {"the TAB before misc at byte 63", {{1, "Bea"}, {2, blocks}, {16, "41"}}, {}},
      {"the TAB before misc at byte 64", {{1, "Bob"}, {2, blocks + "r"}, {16, "41"}}, {}},
      {"the TAB before misc at byte 65", {{1, "Bud"}, {2, blocks + "rr"}, {16, "40"}}, {}},
      {"counts of 8, 9 digits", {{1, "Cid"}, {42, "12345678"}, {44, "123456789"}}, {"Cid", "11.8", "117.7"}},
      {"counts of 16, 17 digits",
       {{1, "Dot"}, {42, "1099511627776000"}, {44, "17179869184000000"}},
       {"Dot", "1048576000.0", "16384000000.0"}},
      {"counts not all digits", {{1, "Eve"}, {42, " 1048576"}, {44, "1048576x"}}, {"Eve", "1.0", "1.0"}},
      {"misc of 8 hex digits", {{1, "Fay"}, {16, "80000041"}}, {}},
      {"misc of 9 hex digits", {{1, "Gus"}, {16, "100000000"}}, {"Gus", "0.0", "0.0"}},
      {"misc of 9 hex digits, deleted", {{1, "Guy"}, {16, "000000041"}}, {}},
      {"misc in capitals", {{1, "Hal"}, {16, "4A"}}, {}},
      {"misc ending in a non-digit", {{1, "Ida"}, {16, "4g1"}}, {"Ida", "0.0", "0.0"}},
      {"a number with leading zeros", {{0, "0000000013"}, {1, "Jon"}}, {"Jon", "0.0", "0.0"}},
      {"a number with a sign", {{0, "+14"}, {1, "Kit"}}, {}},
      {"a number with a blank", {{0, "15 "}, {1, "Lee"}}, {}},
      {"a line of fewer fields", {{1, "Max"}, {2, std::string(990, 'r')}}, {"Max", "0.0", "0.0"}},
  };
  WriteNodeFiles("Joe");
  std::string file;
  std::vector<std::array<std::string, 3>> expected;
  for (const Case& c : cases) {
    std::map<std::size_t, std::string> fields = c.fields;
    fields.emplace(0, std::to_string(file.size() / 1000 + 1));
    file += TabLine(fields);
    if (!c.entry[0].empty()) expected.push_back(c.entry);
  }
  // The TAB before the download count in the line's last eight bytes, the
  // count running to the line's end.
  const std::string number = std::to_string(file.size() / 1000 + 1);
  file += TabLine({{0, number}, {1, "Nat"}, {2, std::string(946 - number.size(), 'r')}, {44, "104857"}});
  expected.push_back({"Nat", "0.0", "0.1"});
  // A name longer than a text: the entry is cut at 255 characters.
  const std::string longName(260, 'N');
  file += TabLine({{0, std::to_string(file.size() / 1000 + 1)}, {1, longName}, {42, "1048576"}});
  ASSERT_TRUE(dir.Write("user.tab", file));
  UseUsers("sbbs:" + dir.Path("user.tab"));

  BuildUserList("1", UserMode::UsersCnf, "");

  const std::string list = ListFile();
  EXPECT_EQ(EntriesOf(list), expected);
  EXPECT_NE(list.find("@X03" + longName.substr(0, 251) + "\r\n"), std::string::npos);
}

TEST_F(SbbsListTest, UserDatListsActiveWholeRecordsWithTheirEstimates) {
  WriteNodeFiles("joe caller");
  std::string notWhole = DatRecord("Fay", "0", "0", "0");
  notWhole[832] = '\x03';
  const std::string file = DatRecord("Ann", "20006", "1048576", "0") + DatRecord("Bob", "1", "0", "0") +
                           DatRecord("Cid", "40", "0", "0") + DatRecord("", "0", "0", "0") +
                           DatRecord("Joe Caller", "20016", "1572864", "3145728") + notWhole +
                           DatRecord("Gus", "", "", "") + DatRecord("Hal", "0", "10.5K", "1.5G");
  ASSERT_TRUE(dir.Write("sbbs/USER.DAT", file));
  const FileState before = StateOf("sbbs/USER.DAT");
  UseUsers("SBBS:" + dir.Path("sbbs/user.dat"));  // kind and name in any case

  BuildUserList("1", UserMode::UsersCnf, "");

  // 15 + 22 + 15 + 18 = 70.
  EXPECT_EQ(ListFile(), Expected({std::string(4, ' ') + Entry("Ann", "1.0", "0.0") +
                                  Entry("Joe Caller", "1.5", "3.0", true) + Entry("Gus", "0.0", "0.0") +
                                  Entry("Hal", "0.0", "1536.0")}));
  EXPECT_EQ(StateOf("sbbs/USER.DAT"), before);
}

TEST_F(SbbsListTest, TheSearchAndAnEmptyBaseWorkAsForTheUserFiles) {
  WriteNodeFiles("Joe");
  ASSERT_TRUE(dir.Write("user.tab", TabRecord("1", "Ann", "0", "0", "0") + TabRecord("2", "Bob", "0", "0", "0")));
  UseUsers("sbbs:" + dir.Path("user.tab"));
  BuildUserList("1", UserMode::UsersCnf, "bo");
  EXPECT_EQ(ListFile(), Expected({std::string(32, ' ') + Entry("Bob", "0.0", "0.0")}));

  ASSERT_TRUE(dir.Write("user.tab", ""));
  BuildUserList("1", UserMode::UsersCnf, "");
  EXPECT_EQ(ListFile(), Expected({std::string(39, ' ')}));
}

// A process that holds a write lock on a byte range of a file, as the BBS
// does while it rewrites a record, until it is told to let go.
HoldingProcess RecordLocker(const std::string& path, off_t start, off_t length) {
  return HoldingProcess([&] {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = start;
    region.l_len = length;
    return fd >= 0 && fcntl(fd, F_SETLK, &region) == 0;
  });
}

// Two records, read at the open; and 600, whose later records are read
// ahead while the first are listed. Record 131 (0-based) is cut by the
// start of the first piece read ahead, at 128 KB: a lock of its 72 bytes
// before that start holds up the list like any other.
struct LockCase {
  const char* what;
  int records;
  int locked;       // the record the BBS holds, 0-based
  int bytes = 1000;  // how many of its first bytes
};
constexpr LockCase kLockCases[] = {{"a small base", 2, 1},
                                   {"a base read ahead", 600, 500},
                                   {"the head of a record a piece's start cuts", 600, 131, 72}};

class SbbsLockTest : public HostBaseFixture {
 public:
  // user.tab of `records` users "User <n>", DOOR_USERS set to it; its bytes.
  std::string WriteUsers(int records) {
    std::string file;
    for (int n = 1; n <= records; ++n) file += TabRecord(std::to_string(n), "User " + std::to_string(n), "0", "0", "0");
    EXPECT_TRUE(dir.Write("user.tab", file));
    UseUsers("sbbs:" + dir.Path("user.tab"));
    return file;
  }
};

TEST_F(SbbsLockTest, ARecordTheBbsKeepsLockedEndsTheRunWithError33) {
  WriteNodeFiles("Joe");
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.what);
    const std::string file = WriteUsers(c.records);
    HoldingProcess locker = RecordLocker(dir.Path("user.tab"), c.locked * 1000, c.bytes);
    ASSERT_TRUE(locker.Ok());
    EXPECT_EXIT(BuildUserList("1", UserMode::UsersCnf, ""), testing::ExitedWithCode(33),
                "Runtime error 33: Lock violation\nwhile reading .*user\\.tab\n");
    locker.LetGo();
    EXPECT_EQ(dir.Read("user.tab"), file);
  }
}

TEST_F(SbbsLockTest, ARecordLockedForAMomentIsWaitedFor) {
  WriteNodeFiles("Joe");
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.what);
    WriteUsers(c.records);
    HoldingProcess locker = RecordLocker(dir.Path("user.tab"), c.locked * 1000, c.bytes);
    ASSERT_TRUE(locker.Ok());
    // Let go a tenth of the time the door asks for the lock again.
    const pid_t releaser = fork();
    if (releaser == 0) {
      usleep(200000);
      locker.LetGo();
      _exit(0);
    }
    BuildUserList("1", UserMode::UsersCnf, "");
    waitpid(releaser, nullptr, 0);
    const std::string list = ListFile();
    for (int n : {1, c.locked + 1, c.records}) {
      EXPECT_NE(list.find(Entry("User " + std::to_string(n), "0.0", "0.0")), std::string::npos) << n;
    }
    EXPECT_EQ(Count(list, "@X07],"), static_cast<std::size_t>(c.records));
  }
}

TEST_F(SbbsListTest, BbsgensSynchronetBasesListWhatItsUserFileLists) {
  const ShellResult made =
      Bbsgen(dir.Root().string(), "--users 300 --users sbbs --users sbbs-dat --name 'Joe Caller'");
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_NE(made.output.find("export DOOR_USERS='sbbs:" + dir.Path("data/user/user.tab") + "'"), std::string::npos)
      << made.output;
  BuildUserList("1", UserMode::UsersCnf, "");
  const std::string fromUsersCnf = ListFile();
  ASSERT_NE(fromUsersCnf.find("@X09Joe Caller"), std::string::npos);
  for (const char* base : {"data/user/user.tab", "data/user/user.dat"}) {
    SCOPED_TRACE(base);
    const FileState before = StateOf(base);
    // More records than the users listed: the deleted and inactive ones.
    EXPECT_GT(before.size, 300 * (std::string(base).ends_with("tab") ? 1000 : 834));
    UseUsers(std::string("sbbs:") + dir.Path(base));
    BuildUserList("1", UserMode::UsersCnf, "");
    EXPECT_EQ(ListFile(), fromUsersCnf);
    EXPECT_EQ(StateOf(base), before);
  }
}

TEST(SbbsFields, ByteCountsAsTheBbsWritesThem) {
  struct Case {
    const char* text;
    double bytes;
  } const cases[] = {
      {"", 0},
      {"0", 0},
      {"48234496", 48234496},
      {"  12", 12},
      {"12x", 12},
      {"x12", 0},
      {"18446744073709551615", 18446744073709551615.0},
      {"184467440737095516160", 184467440737095516160.0},  // past 64 bits: still the size
      {"10.5K", 10752},
      {"2M", 2097152},
      {"1.5G", 1610612736},
      {"1T", 1099511627776},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(SbbsByteCount(c.text), c.bytes);
  }
}

}  // namespace
