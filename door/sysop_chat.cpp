// The sysop's chat: both sides type into one shared line, echoed to the
// caller and the local screen, with a word wrap at 80 columns.

#include "door/sysop_chat.h"

#include <cstddef>
#include <cstdint>

#include "door/door_state.h"
#include "door/key_codes.h"
#include "door/line_input.h"
#include "door/output_engine.h"
#include "door/poll_key.h"
#include "door/status_bar.h"
#include "door/text_ops.h"
#include "platform/bios.h"

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kTabStop = 8;

constexpr const char* kSysopColour = "@X02";
constexpr const char* kCallerColour = "@X05";

enum class Side : std::uint8_t { Sysop, Caller };

void SendColour(const char* code) {
  if (IsAnsiCaller()) WriteCoded(code);
}

// Whoever typed last gets their colour; lastKeyLocal only changes when a
// character is read, so a pass without a key keeps the side.
void FollowSide(Side& side) {
  if (door.lastKeyLocal && side == Side::Caller) {
    SendColour(kSysopColour);
    side = Side::Sysop;
  } else if (!door.lastKeyLocal && side == Side::Sysop) {
    SendColour(kCallerColour);
    side = Side::Caller;
  }
}

void TabToNextStop(ShortString& line) {
  if (line.Length() >= kLineWidth - 1) return;
  std::size_t blanks = (line.Length() / kTabStop + 1) * kTabStop - line.Length();
  for (std::size_t i = 0; i < blanks; ++i) {
    WriteAnsi(" ");
    line += ' ';
  }
}

void EndOfLine(ShortString& line) {
  WriteAnsi("\r\n");
  if (UpperCase(line) == "EXIT") {
    door.chatActive = 0;
    WriteCoded("\r\n\n@X07Ending Chat.\r\n");
  }
  line.Clear();
}

void ChatKey(ShortString& line, std::uint8_t k) {
  if (k == keys::Backspace) {
    // The erasure goes out even on an empty line: it may rub out a
    // character that a wrap took out of the line.
    EraseChars(1);
    if (!line.Empty()) line.SetLength(line.Length() - 1);
  } else if (k == keys::Tab) {
    TabToNextStop(line);
  } else if (k == keys::Enter) {
    EndOfLine(line);
  } else if (k >= keys::FirstPrintable) {
    line += static_cast<char>(k);
    if (WrapChatLine(line)) {
      WriteAnsi("\r\n" + line);
    } else {
      WriteAnsi(ShortString(static_cast<char>(k)));
    }
  } else if (k == keys::CtrlX) {
    EraseChars(static_cast<std::uint8_t>(line.Length()));
    line.Clear();
  }
}

}  // namespace

void SysopChat() {
  if (!door.chatActive) {
    WriteCoded("\r\n\nEnding Chat.\r\n");
    return;
  }
  WriteCoded("\r\n\nThis is Sysop, How can I help you?\r\n");
  door.dropFile.SetChatted(true);
  door.dropFile.SetPageRequest(false);

  Side side = Side::Sysop;
  // The name blinks while the caller pages; a full redraw stops that.
  if (!door.dropFile.UserName().Empty() && door.dropFile.StatusBarOn()) DrawStatusBar(barMode::Whole);
  SendColour(kSysopColour);

  ShortString line;
  while (door.chatActive) {
    // Chat is activity of its own: the inactivity limit never ends it.
    door.lastKeyStamp = BiosTickCount();
    std::uint8_t k = PollKey();
    FollowSide(side);
    ChatKey(line, k);
  }
}

bool WrapChatLine(ShortString& line) {
  const std::size_t length = line.Length();
  if (length < kLineWidth) return false;
  if (length > kLineWidth) {
    // Only a tab can fill the line to exactly 80 (it ends in a blank then),
    // and the screen has already wrapped after it: the new character starts
    // the next line by itself.
    line = line.Sub(length - 1);
    return false;
  }
  const std::size_t lastSpace = line.View().rfind(' ');
  if (line.Last() == ' ' || lastSpace == std::string_view::npos) {
    // Nothing to carry over: the screen's own wrap takes the text on.
    line.Clear();
    return false;
  }
  // 1-based p = lastSpace + 1: the space and the 79 - p characters of the
  // word already shown are rubbed out, 80 - p erasures in all; the new
  // character has not been echoed yet.
  const std::size_t shown = kLineWidth - 1 - lastSpace;
  for (std::size_t i = 0; i < shown; ++i) WriteAnsi("\b \b");
  line = line.Sub(lastSpace + 1);
  return true;
}
