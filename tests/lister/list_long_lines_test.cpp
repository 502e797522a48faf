// Figures of every length, and list lines that reach the 255-character cut
// of a text: names full of colour codes make lines far longer than they
// look.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lister/megabyte_text.h"
#include "tests/lister/list_fixture.h"

namespace {

TEST(MegabyteText, EveryNumberOfDigitsBothSidesOfTheCarry) {
  // p MB exactly, and 0.0500002 MB less, which rounds down to p - 0.1.
  constexpr std::int64_t kMbBytes = 1048576;
  constexpr std::int64_t kJustOverAHalfTenth = 52429;
  struct Case {
    double bytes;
    std::string text;
  };
  std::vector<Case> cases;
  for (std::int64_t p = 1; p <= 1000000000; p *= 10) {
    cases.push_back({static_cast<double>(p * kMbBytes), std::to_string(p) + ".0"});
    cases.push_back({static_cast<double>(p * kMbBytes - kJustOverAHalfTenth), std::to_string(p - 1) + ".9"});
    cases.push_back({-static_cast<double>(p * kMbBytes), "-" + std::to_string(p) + ".0"});
    cases.push_back({-static_cast<double>(p * kMbBytes - kJustOverAHalfTenth), "-" + std::to_string(p - 1) + ".9"});
  }
  // Mixed digits, at the smallest amount that rounds up to the figure and
  // one byte less; the long way from 10^8 MB on, and beyond 2^53 bytes.
  cases.push_back({1294538113024.0, "1234567.8"});
  cases.push_back({1294538113023.0, "1234567.7"});
  cases.push_back({-12945382545818.0, "-12345678.9"});
  cases.push_back({-12945382545817.0, "-12345678.8"});
  cases.push_back({129453826034893.0, "123456789.1"});
  cases.push_back({129453826034892.0, "123456789.0"});
  cases.push_back({1.0e17, "95367431640.6"});
  cases.push_back({-1.0e20, "-95367431640625.0"});
  for (const auto& c : cases) {
    EXPECT_EQ(MegabyteText(c.bytes), c.text) << "bytes " << static_cast<std::int64_t>(c.bytes);
  }
}

using ListLongLinesTest = ListFixture;

// Eighteen codes and "ab": 74 characters in the record, 2 on the screen. Its
// entry is 109 characters long and 13 wide.
const std::string kCodedName = [] {
  std::string name;
  for (int i = 0; i < 18; ++i) name += "@X0A";
  return name + "ab";
}();

std::string Entry(const std::string& name) { return "@X03" + name + "@X07 [@X050.0@X03/@X050.0@X07],"; }

TEST_F(ListLongLinesTest, ALineCutAt255CharactersSwallowsWhatFollows) {
  WriteNodeFiles("Nobody");
  const std::string coded = Entry(kCodedName);
  ASSERT_EQ(coded.size(), 109u);
  // Two entries and their blanks are 220 characters; the third keeps 35, all
  // of them codes, so the line stays 28 wide and every further entry that
  // would fit goes into a line that takes no more.
  const std::string cutLine = (coded + " " + coded + " " + coded).substr(0, 255);
  const std::string wide(45, 'w');  // 56 wide: 28 + 56 is more than 79

  struct Case {
    const char* what;
    std::vector<UserRow> rows;
    std::vector<std::string> body;
  } const cases[] = {
      {"as the last line: 25 blanks, and the text keeps 255 in all",
       {{kCodedName}, {kCodedName}, {kCodedName}, {kCodedName}, {kCodedName}},
       {std::string(25, ' ') + cutLine.substr(0, 230)}},
      {"written when a wide entry comes: 26 blanks, then that entry on a line of its own",
       {{kCodedName}, {kCodedName}, {kCodedName}, {kCodedName}, {wide}},
       {std::string(26, ' ') + cutLine.substr(0, 229), std::string(11, ' ') + Entry(wide) + " "}},
      {"a short entry after the wide one joins it",
       {{kCodedName}, {kCodedName}, {kCodedName}, {wide}, {"Bo"}},
       {std::string(26, ' ') + cutLine.substr(0, 229), std::string(4, ' ') + Entry(wide) + " " + Entry("Bo") + " "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteUsersCnf(c.rows);
    BuildUserList("1", UserMode::UsersCnf, "");
    EXPECT_EQ(ListFile(), Expected(c.body));
  }
}

TEST_F(ListLongLinesTest, NamesOfEveryLengthTheRecordAllows) {
  WriteNodeFiles("Nobody");
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 63u, 64u, 65u, 73u, 74u}) {
    SCOPED_TRACE("name of " + std::to_string(length));
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    WriteUsersCnf({{name, 0, 0}});
    BuildUserList("1", UserMode::UsersCnf, "");
    // The entry and its blank are length + 12 wide; an entry wider than 79
    // comes after a line of 40 blanks.
    const std::string line = Entry(name) + " ";
    if (length + 11 > 79) {
      EXPECT_EQ(ListFile(), Expected({std::string(40, ' '), line}));
    } else {
      const std::size_t blanks = length + 12 < 79 ? (79 - (length + 12)) / 2 : 0;
      EXPECT_EQ(ListFile(), Expected({std::string(blanks, ' ') + line}));
    }
  }
}

}  // namespace
