// SplitWords: the command word and the parameter words of a text.

#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/split_words.h"
#include "gtest/gtest.h"

namespace {

// Runs SplitWords on short texts and compares the words it leaves in the shared door state with
// the expected ones. SplitOf fills the old words with a marker, splits, and copies the result into
// a Split, so that the cases compare plain strings.
struct Split {
  std::string command;
  std::vector<std::string> params;
};

Split SplitOf(const std::string& text, bool upperCase) {
  // The marker shows up leftovers: a slot the splitter did not touch would still read "stale"
  // instead of being empty.
  door.commandWord = "stale";
  for (ShortString& word : door.paramWords) word = "stale";
  SplitWords(ShortString(text), upperCase ? WordCase::Upper : WordCase::AsTyped);
  Split split{door.commandWord.Str(), {}};
  // Parameters count from 1, and slot 0 is neither copied nor checked. For "copy a b" paramCount
  // is 2, so slots 1 and 2 are taken.
  for (int i = 1; i <= door.paramCount; ++i) split.params.push_back(door.paramWords[static_cast<std::size_t>(i)].Str());
  // Nothing of an earlier split stays behind the words found.
  for (std::size_t i = door.paramCount + 1u; i < door.paramWords.size(); ++i) EXPECT_EQ(door.paramWords[i], "") << i;
  return split;
}

TEST(SplitWords, WordsAtSpaces) {
  struct Case {
    std::string text;
    bool upperCase;
    std::string command;
    std::vector<std::string> params;
  } const cases[] = {
      {"  copy a b", true, "COPY", {"A", "B"}},
      {"copy a b", false, "copy", {"a", "b"}},
      {"", true, "", {}},
      {"    ", true, "", {}},
      {"ns", true, "NS", {}},
      {" n", true, "N", {}},
      {"n ", true, "N", {}},
      {"one   two  ", true, "ONE", {"TWO"}},  // trailing blanks make no empty word
      {"a  b   c", false, "a", {"b", "c"}},
      {"Zz\xe4q", true, "ZZ\xe4Q", {}},  // only a to z change
      {"a\tb c", false, "a\tb", {"c"}},  // only the space separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const Split split = SplitOf(c.text, c.upperCase);
    EXPECT_EQ(split.command, c.command);
    EXPECT_EQ(split.params, c.params);
  }
}

TEST(SplitWords, TwentyParametersAtMostAndWordsOfAHundred) {
  std::string text = "cmd";
  std::vector<std::string> expected;
  for (int i = 1; i <= 25; ++i) {
    text += " p" + std::to_string(i);
    // Of the 25 words offered, p21 to p25 must be dropped.
    if (i <= 20) expected.push_back("p" + std::to_string(i));
  }
  EXPECT_EQ(SplitOf(text, false).params, expected);

  // Both words are cut from 150 to 100 characters, and the cut-off rest must not turn up as a
  // further parameter.
  const std::string longWord(150, 'w');
  const Split split = SplitOf(longWord + " " + longWord, false);
  EXPECT_EQ(split.command, std::string(100, 'w'));
  EXPECT_EQ(split.params, std::vector<std::string>{std::string(100, 'w')});
}

}  // namespace
