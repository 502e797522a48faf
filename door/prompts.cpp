// The Pause and More prompts. Each rubs itself out again on both screens
// and starts a new page count.

#include "door/prompts.h"

#include <cstdint>

#include "door/door_state.h"
#include "door/key_codes.h"
#include "door/line_input.h"
#include "door/output_engine.h"
#include "door/poll_key.h"
#include "door/split_words.h"

namespace {

constexpr const char* kPausePrompt = "@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ";
constexpr const char* kMorePrompt = "@X02(@X06Pause@X02)@X01...@X03More@X02(@X06Y@X02/@X06n@X02/@X06ns@X02)@X07? ";
constexpr std::uint8_t kMoreAnswerLength = 2;

}  // namespace

void PauseForKey() {
  door.sysopInterrupted = 0;
  // Called from a pause byte inside WriteCoded, this nested call restarts printedLength, so the
  // outer text's count is lost.
  WriteCoded(kPausePrompt);
  for (;;) {
    std::uint8_t k = PollKey();
    // Test the flag right after PollKey, which clears it on entry.
    if (k == keys::Enter || k == keys::Space || door.sysopInterrupted) break;
  }
  EraseChars(door.printedLength);
  door.lineCount = 0;
}

void MorePrompt() {
  door.sysopInterrupted = 0;
  door.nonStopAnswer = 0;
  door.stopListing = 0;
  WriteCoded(kMorePrompt);
  const ShortString answer = InputField(kMoreAnswerLength);
  // This overwrites the shared commandWord and paramWords, so the words of an earlier command line
  // are gone after the prompt.
  SplitWords(answer, WordCase::Upper);
  if (door.commandWord == "NS") door.nonStopAnswer = 1;
  if (door.commandWord == "N") door.stopListing = 1;
  // Colour codes are not counted: the prompt prints 24 characters, so "ns" makes 26 to rub out.
  EraseChars(static_cast<std::uint8_t>(answer.Length() + door.printedLength));
  door.lineCount = 0;
}
