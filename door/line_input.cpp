// Line input: echo through the output engine, backspace and Ctrl-X as the
// only editing.

#include "door/line_input.h"

#include <cstdint>

#include "door/door_state.h"
#include "door/key_codes.h"
#include "door/output_engine.h"
#include "door/poll_key.h"
#include "platform/console.h"

namespace {

constexpr const char* kErase = "\b \b";

// Enter either ends the line on both screens or is left to EditLineKey,
// which ignores it.
ShortString ReadAnswer(std::uint8_t limit, bool enterEndsLine) {
  ShortString text;
  for (;;) {
    std::uint8_t k = PollKey();
    if (k == keys::Enter && enterEndsLine) {
      WriteAnsi("\r\n");
      return text;
    }
    text = EditLineKey(text, k, limit);
    if (k == keys::Enter) return text;
    // The sysop broke in (chat, a macro): the caller keeps what was typed,
    // and no line end is sent.
    if (door.sysopInterrupted) return text;
  }
}

}  // namespace

void EraseChars(std::uint8_t count) {
  for (std::uint8_t i = 0; i < count; ++i) {
    ConsoleWrite(kErase);
    SendToCaller(kErase);
  }
  door.cursorColumn = ConsoleColumn();
}

ShortString EditLineKey(const ShortString& text, std::uint8_t key, std::uint8_t limit) {
  ShortString result = text;
  if (key == keys::Backspace) {
    if (!result.Empty()) {
      result.SetLength(result.Length() - 1);
      WriteAnsi(kErase);
    }
  } else if (key >= keys::FirstPrintable) {
    if (result.Length() < limit) {
      result += static_cast<char>(key);
      WriteAnsi(ShortString(static_cast<char>(key)));
    }
  } else if (key == keys::CtrlX) {
    EraseChars(static_cast<std::uint8_t>(result.Length()));
    result.Clear();
  }
  return result;
}

ShortString InputLine(std::uint8_t limit) { return ReadAnswer(limit, true); }

ShortString InputField(std::uint8_t limit) { return ReadAnswer(limit, false); }
