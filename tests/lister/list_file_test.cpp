// The list file the caller is shown: entries, search, the caller's own
// colour, packing and centring, and which user file is read.

#include <sched.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lister/megabyte_text.h"
#include "tests/lister/list_fixture.h"

namespace {

// One entry as the list file holds it, without the blank that follows it there; callers add that.
// The caller's own name is in colour 09, other names in 03. The codes take no room on the screen:
// "Ann" with two zero amounts shows as "Ann [0.0/0.0]," and is 14 wide.
std::string Entry(const std::string& name, const std::string& up, const std::string& down, bool own = false) {
  return (own ? "@X09" : "@X03") + name + "@X07 [@X05" + up + "@X03/@X05" + down + "@X07],";
}

using ListFileTest = ListFixture;

// Written out in full rather than through Expected(), so the header and footer are checked as
// well. 1.25 MB is rounded up to 1.3, and an empty name still gets its entry. The first three
// entries take 55 columns with their blanks; the fourth is 36 wide and no longer fits, so it
// starts the last line.
TEST_F(ListFileTest, SmallBbsByteForByte) {
  WriteNodeFiles("Joe Caller");
  WriteUsersCnf({{"Ann Smith", 1.25 * kMb, 0}, {"JOE CALLER", 1572864, 3 * kMb}, {"", 0, 0}, {"Bob Backlund-Jones", -kMb, 5e12}});
  BuildUserList("1", UserMode::UsersCnf, "");
  EXPECT_EQ(ListFile(),
            "@CLS@@X03  ..    ..  ........  ........  ........  ..        ..  ........  ......\r\n"
            "@X0B  ::    ::  ::......  ::......  ::....::  ::        ::  ::......    ::\r\n"
            "@X0F  ::....::  ......::  ::......  ::    ::  ::......  ::  ......::    ::\r\n"
            "@X01===============================================================================\r\n"
            "\r\n"
            "            @X03Ann Smith@X07 [@X051.3@X03/@X050.0@X07], @X09JOE CALLER@X07 [@X051.5@X03/@X053.0@X07], "
            "@X03@X07 [@X050.0@X03/@X050.0@X07], \r\n"
            "                     @X03Bob Backlund-Jones@X07 [@X05-1.0@X03/@X054768371.6@X07], \r\n"
            "\r\n"
            "@X01===============================================================================\r\n"
            "@X03      UserList v1.0 - the user lister door@X07  <User> [<MbUp>/<MbDown>]\r\n");
}

// The search runs over the stored entry, colour codes included, and ignores case. That is why x0
// finds everybody, @x09 finds only the caller, and a figure can be searched for like a name.
TEST_F(ListFileTest, SearchMatchesTheWholeEntryInCapitals) {
  WriteNodeFiles("Joe Caller");
  const std::vector<UserRow> users = {{"Ann Smith", 0, 0}, {"joe caller", 1.5 * kMb, 0}, {"", 0, 2 * kMb}};
  WriteUsersCnf(users);
  const std::string ann = Entry("Ann Smith", "0.0", "0.0");
  const std::string joe = Entry("joe caller", "1.5", "0.0", true);
  const std::string empty = Entry("", "0.0", "2.0");
  struct Case {
    std::string search;
    // The expected body lines with their leading blanks; an empty list means that nothing matched.
    std::vector<std::string> body;
  } const cases[] = {
      {"", {std::string(12, ' ') + ann + " " + joe + " " + empty + " "}},   // everyone, the empty name too
      {"x0", {std::string(12, ' ') + ann + " " + joe + " " + empty + " "}},  // "@X07" is in every entry
      {"X0", {std::string(12, ' ') + ann + " " + joe + " " + empty + " "}},
      {"SMITH", {std::string(29, ' ') + ann + " "}},
      {"Joe C", {std::string(28, ' ') + joe + " "}},
      {"@x09", {std::string(28, ' ') + joe + " "}},  // the caller's own colour code
      {"1.5", {std::string(28, ' ') + joe + " "}},   // a figure
      {"[0.0/2.0]", {}},                              // the codes between the figures break this
      {"/@X052.0", {std::string(33, ' ') + empty + " "}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("search \"" + c.search + "\"");
    BuildUserList("1", UserMode::UsersCnf, ShortString(c.search));
    std::vector<std::string> body = c.body;
    // A search without a match leaves the same line of 39 blanks as an empty user file.
    if (body.empty()) body = {std::string(39, ' ')};
    EXPECT_EQ(ListFile(), Expected(body));
  }
}

// Only the colour of the name tells whether the entry was taken as the caller's. The last two rows
// show that the lengths must agree too: neither a trailing blank nor a mere beginning of the name
// counts as a match.
TEST_F(ListFileTest, CallersOwnEntryIgnoresOnlyTheCaseOfAToZ) {
  struct Case {
    std::string dropName, storedName;
    bool own;
  } const cases[] = {
      {"Joe Caller", "Joe Caller", true},
      {"joe caller", "JOE CALLER", true},
      {"JOE CALLER", "jOe CaLlEr", true},
      {"J\x94rg", "J\x99RG", false},  // o-umlaut and O-umlaut are not a to z
      {"J\x94rg", "J\x94RG", true},
      {"Joe Caller", "Joe Caller ", false},
      {"Joe Caller", "Joe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropName + " / " + c.storedName);
    WriteNodeFiles(c.dropName);
    WriteUsersCnf({{c.storedName, 0, 0}});
    BuildUserList("1", UserMode::UsersCnf, "");
    const std::string entry = Entry(c.storedName, "0.0", "0.0", c.own) + " ";
    // The padding comes from the lister's own CentreLine, so this test judges the colour and
    // leaves the centring to PackingAndCentring.
    EXPECT_EQ(ListFile(), Expected({CentreLine(ShortString(entry), kLastLineColumns).Str()}));
  }
}

// A name of n characters gives an entry " [0.0/0.0]," wider by 11.
std::string NameForWidth(std::size_t width, char letter) { return std::string(width - 11, letter); }

// Each entry is followed by a blank that counts towards its line's width. A line is centred in 80
// columns, the last one in 79, with halves rounded down: a 40 wide line gets 20 blanks, or 19 when
// it comes last.
TEST_F(ListFileTest, PackingAndCentring) {
  WriteNodeFiles("Nobody");
  struct Case {
    const char* what;
    // Widths as seen on the screen, without colour codes or the blank after the entry. None may be
    // below 11, the width with an empty name, because NameForWidth subtracts that from an unsigned
    // number.
    std::vector<std::size_t> widths;
    std::vector<std::size_t> leadingBlanks;  // per written line
  } const cases[] = {
      {"39 + 39 fill 80 columns, no blanks even as the last line", {39, 39}, {0}},
      {"39 + 39, then a short last line", {39, 39, 12}, {0, 33}},
      {"39 and 40 do not fit one line; 40 wide gets 20, last line 41 wide 19", {39, 40}, {20, 19}},
      {"a lone 39 is a line 40 wide: 19 as the last line", {39}, {19}},
      {"41 wide gets 19, also as the last line", {40, 40}, {19, 19}},
      {"three of 25 fit (26 + 26 + 25 = 77)", {25, 25, 25, 25}, {1, 26}},
      {"an entry as wide as a line fills it; a wider one stands alone", {79, 85}, {0, 0}},
      {"a first entry wider than a line is preceded by a line of 40 blanks", {85}, {40, 0}},
  };
  // A letter of its own for each entry makes a swapped or lost one visible; there are enough for
  // eight entries in a row of the table.
  const char letters[] = "ABCDEFGH";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UserRow> rows;
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      rows.push_back({NameForWidth(c.widths[i], letters[i]), 0, 0});
      entries.push_back(Entry(rows.back().name, "0.0", "0.0") + " ");
    }
    WriteUsersCnf(rows);
    BuildUserList("1", UserMode::UsersCnf, "");

    // Rebuild the expected lines from the widths: fill greedily, the blanks
    // are the table's.
    std::vector<std::string> body;
    std::string line;
    std::size_t lineWidth = 0, written = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The blank after the new entry is not counted here: 39 and its blank make 40, and another
      // 39 gives 79, which still fits. A first entry of 85 fails the test on an empty line, so
      // that empty line is written out before it.
      if (lineWidth + c.widths[i] > 79) {
        body.push_back(std::string(c.leadingBlanks[written++], ' ') + line);
        line.clear();
        lineWidth = 0;
      }
      line += entries[i];
      lineWidth += c.widths[i] + 1;
    }
    body.push_back(std::string(c.leadingBlanks[written++], ' ') + line);
    // All the blanks in the table must be used up, so a row also fixes how many lines there are.
    ASSERT_EQ(written, c.leadingBlanks.size());
    EXPECT_EQ(ListFile(), Expected(body));
  }
}

// The list from a file of many pieces, with the cores the machine has
// (digested by the readers where there are enough) and held to one core
// (read as stored).
class ManyPiecesTest : public ListFileTest, public ::testing::WithParamInterface<bool> {};

// Runs once for each parameter. The entries are compared as one long string, so a record that is
// lost, doubled, out of turn or damaged at the edge of a piece shows up wherever it lies.
TEST_P(ManyPiecesTest, AUserFileOfManyPiecesListsEveryRecordInItsTurn) {
  // 1.5 MB of Users.Cnf: read ahead in many pieces, records cut at their
  // edges, names of every length up to 40 and amounts of every kind.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  const cpu_set_t before = cores;
  // The mask belongs to the calling thread and is inherited by threads it starts later, so it has
  // to be narrowed before BuildUserList runs.
  if (GetParam()) {
    // Takes the first core this process may use, which need not be core 0, for instance in a
    // container.
    int first = 0;
    while (!CPU_ISSET(first, &cores)) ++first;
    CPU_ZERO(&cores);
    CPU_SET(first, &cores);
    ASSERT_EQ(sched_setaffinity(0, sizeof cores, &cores), 0);
  }
  // Puts the old mask back on every way out, including the early return of a failed ASSERT, so the
  // tests that follow get all their cores again.
  struct Restore {
    cpu_set_t cores;
    ~Restore() { sched_setaffinity(0, sizeof cores, &cores); }
  } restore{before};
  WriteNodeFiles("Joe Caller");
  std::vector<UserRow> rows;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (int c = 0; c < i % 41; ++c) name += static_cast<char>('a' + (i + c) % 26);
    // Twelve records carry the caller's name, in capitals and small letters by turns: 7 has
    // capitals, 257 small letters, 507 capitals again. These are the ones expected in the caller's
    // colour.
    if (i % 250 == 7) name = i % 500 == 7 ? "JOE CALLER" : "joe caller";
    double up = i * 4099.0;
    double down = -i * kMb / 7.3;
    // These lines replace the ordinary amounts, and where two apply the later one stands: record 0
    // gets minus infinity, not NaN, as its upload.
    if (i % 97 == 0) up = std::nan("");
    if (i % 101 == 0) down = 1e30;
    if (i % 103 == 0) up = -std::numeric_limits<double>::infinity();
    rows.push_back({name, up, down});
    // The figures come from the lister's own MegabyteText, so what is tested here is the order and
    // wholeness of the records, not the rounding.
    expected += Entry(name, MegabyteText(up).Str(), MegabyteText(down).Str(), i % 250 == 7) + " ";
  }
  WriteUsersCnf(rows);
  BuildUserList("1", UserMode::UsersCnf, "");
  // The entries in order, each with its blank, whatever lines they were
  // packed into.
  const std::string list = ListFile();
  // Everything up to and including the first empty line, which is where the body starts.
  const std::string head = Expected({}).substr(0, Expected({}).find("\r\n\r\n") + 4);
  ASSERT_EQ(list.substr(0, head.size()), head);
  std::string entries;
  // Goes line by line until the empty line that closes the body. The blanks in front are padding
  // and are dropped; the one at the end belongs to the last entry and is kept, as in expected.
  for (std::size_t at = head.size(); list.compare(at, 2, "\r\n") != 0;) {
    const std::size_t end = list.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::size_t start = list.find_first_not_of(' ', at);
    entries += list.substr(start, end - start);
    at = end + 2;
  }
  EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Cores, ManyPiecesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the two runs in the test output instead of numbering them.
                           return info.param ? "HeldToOneCore" : "AsTheMachineHas";
                         });

// A last line with nothing on it is still centred: half of 79 columns, rounded down, is 39 blanks.
TEST_F(ListFileTest, EmptyUserFileGivesTheBlankLine) {
  WriteNodeFiles("Joe");
  WriteUsersCnf({});
  BuildUserList("1", UserMode::UsersCnf, "");
  EXPECT_EQ(ListFile(), Expected({std::string(39, ' ')}));
}

// The two files hold different names, so the list itself tells which was read. Both names have
// eight letters, so the same 29 blanks serve every case.
TEST_F(ListFileTest, SecondArgumentOneExactlyReadsUsersDat) {
  WriteNodeFiles("Joe");
  WriteUsersDat({{"From Dat", 0, 0}});
  WriteUsersCnf({{"From Cnf", 0, 0}});
  struct Case {
    std::string argument;
    std::string name;
  } const cases[] = {{"1", "From Dat"}, {"", "From Cnf"}, {"01", "From Cnf"}, {" 1", "From Cnf"},
                     {"1 ", "From Cnf"}, {"2", "From Cnf"}, {"11", "From Cnf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("argument \"" + c.argument + "\"");
    BuildUserList("1", ChooseUserMode(ShortString(c.argument)), "");
    EXPECT_EQ(ListFile(), Expected({std::string(29, ' ') + Entry(c.name, "0.0", "0.0") + " "}));
  }
}

// The node text is used as a file extension without being turned into a number, so the leading
// zero has to survive in all three names.
TEST_F(ListFileTest, NodeTextAsTypedNamesTheFiles) {
  // "01" is node 1 to the door kit, but the lister reads Config.01 and
  // Kvdoor.01 and writes tmplst.01.
  WriteNodeFiles("Joe", "01");
  WriteUsersCnf({{"Ann", 0, 0}});
  BuildUserList("01", UserMode::UsersCnf, "");
  EXPECT_EQ(ListFile("01"), Expected({std::string(32, ' ') + Entry("Ann", "0.0", "0.0") + " "}));
  EXPECT_FALSE(dir.Exists("tmplst.1"));
}

TEST_F(ListFileTest, StoredNamesAreTakenAsTheRecordSays) {
  WriteNodeFiles("Joe");
  struct Case {
    const char* what;
    std::string record;  // Users.Cnf
    std::vector<std::string> lines;
  } const cases[] = {
      // Length byte 200 over a 74-character room: 74 characters are read.
      {"overlong length byte", std::string(1, '\xC8') + std::string(74, 'n') + std::string(425, '\0'),
       {std::string(40, ' '), "@X03" + std::string(74, 'n') + "@X07 [@X050.0@X03/@X050.0@X07], "}},
      // A name with a colour code in it is measured four characters shorter.
      {"colour code in a name", ListFixture::CnfRecord({"Red@X04Bob", 0, 0}),
       {std::string(30, ' ') + Entry("Red@X04Bob", "0.0", "0.0") + " "}},
      {"huge and negative amounts", ListFixture::CnfRecord({"Max", 1e30, -5 * kMb}),
       {std::string(24, ' ') + Entry("Max", "999999999999999.9", "-5.0") + " "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes the record's bytes directly, so that a length byte can disagree with its text.
    ASSERT_TRUE(dir.Write("cnf/USERS.CNF", c.record));
    BuildUserList("1", UserMode::UsersCnf, "");
    EXPECT_EQ(ListFile(), Expected(c.lines));
  }
}

TEST_F(ListFileTest, UsersDatNamesAreCappedAtThirty) {
  WriteNodeFiles("Joe");
  std::string record = ListFixture::DatRecord({"", 0, 0});
  // The length byte says 31 and there are 31 letters to match, so only the cap can bring the name
  // down to 30. The line is then 42 wide with its blank, and gets 18 blanks in front.
  record[0] = 31;
  std::fill(record.begin() + 1, record.begin() + 32, 'd');
  ASSERT_TRUE(dir.Write("data/USERS.DAT", record));
  BuildUserList("1", UserMode::UsersDat, "");
  EXPECT_EQ(ListFile(), Expected({std::string(18, ' ') + Entry(std::string(30, 'd'), "0.0", "0.0") + " "}));
}

}  // namespace
