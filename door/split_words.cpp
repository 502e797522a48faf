// A command line split at spaces: the first word, then up to 20 parameters.

#include "door/split_words.h"

#include <cstddef>
#include <cstdint>

#include "door/door_state.h"

namespace {

constexpr std::size_t kMaxWordLength = 100;
constexpr std::uint8_t kMaxParams = 20;

std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// Moves `at` past any spaces; never beyond the end.
void SkipSpaces(const ShortString& text, std::size_t& at) {
  while (at < text.Length() && text[at] == ' ') ++at;
}

// The word starting at `at`, up to the next space or the end; a word longer
// than the field's room keeps its first 100 characters.
ShortString TakeWord(const ShortString& text, std::size_t& at, bool upperCase) {
  ShortString word;
  while (at < text.Length() && text[at] != ' ') {
    std::uint8_t c = upperCase ? Upper(text[at]) : text[at];
    if (word.Length() < kMaxWordLength) word += static_cast<char>(c);
    ++at;
  }
  return word;
}

}  // namespace

void SplitWords(const ShortString& text, WordCase wordCase) {
  door.commandWord.Clear();
  for (ShortString& word : door.paramWords) word.Clear();
  door.paramCount = 0;

  std::size_t at = 0;
  SkipSpaces(text, at);
  const bool upperCase = wordCase == WordCase::Upper;
  door.commandWord = TakeWord(text, at, upperCase);

  // Trailing spaces end the scan without an empty word, and a 21st word and
  // everything after it are dropped: the table has room for 20.
  for (;;) {
    SkipSpaces(text, at);
    if (at >= text.Length() || door.paramCount == kMaxParams) break;
    ++door.paramCount;
    door.paramWords[door.paramCount] = TakeWord(text, at, upperCase);
  }
}
