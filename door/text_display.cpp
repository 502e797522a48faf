// A text file sent to the caller line by line through the door's own
// text-file driver, so the file stays open to the other nodes meanwhile.

#include "door/text_display.h"

#include <cstdint>
#include <vector>

#include "comm/port_layer.h"
#include "door/door_state.h"
#include "door/key_codes.h"
#include "door/node_files.h"
#include "door/output_engine.h"
#include "door/prompts.h"
#include "door/shared_text.h"
#include "door/status_bar.h"
#include "door/text_ops.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

namespace {

constexpr std::uint16_t kBufferSize = 10000;
// The Ctrl-C look starts at the tenth line of a page.
constexpr std::uint8_t kFirstBreakLine = 10;

// A key from either side, without PollKey: no hot key, carrier or time
// check happens between the lines of a file.
std::uint8_t LookForBreakKey() {
  std::uint8_t k = ' ';
  if (!door.dropFile.LocalMode() && PortCharReady(door.port)) PortReceive(door.port, k);
  if (KeyPressed()) {
    k = ReadKey();
    // The scan code of an extended key goes with it; left waiting, it
    // would come back later as an ordinary key.
    if (k == keys::Extended && KeyPressed()) (void)ReadKey();
  }
  return k;
}

}  // namespace

void ShowTextFile(const ShortString& name, Paging paging) {
  if (!FileExists(name)) return;
  HideCursor();
  if (door.dropFile.StatusBarOn() && door.cursorRow < kFirstRowBelowBar) door.cursorRow = kFirstRowBelowBar;

  TextFile file;
  std::vector<std::uint8_t> buffer(kBufferSize);
  IoCheck(AssignSharedText(file, name.View()), "assigning", name.View());
  SetTextBuffer(file, buffer.data(), kBufferSize);
  // Read-write, deny none: other nodes may show or change the file meanwhile.
  SetFileMode(kFileModeDenyNoneRw);
  const DosError opened = ResetText(file);
  SetFileMode(kFileModeDefault);
  IoCheck(opened, "opening", name.View());

  door.stopListing = 0;
  door.lineCount = 0;
  do {
    ShortString line;
    IoCheck(ReadLine(file, line), "reading", name.View());
    // A 254-character line keeps only the CR of its line end, a 255 one
    // neither: the text is cut at 255 as every text of the door is.
    WriteCoded(line + "\r\n");
    ++door.lineCount;
    if (door.lineCount >= kFirstBreakLine && LookForBreakKey() == keys::CtrlC) door.stopListing = 1;
    if (door.lineCount >= door.dropFile.PageLength() && paging == Paging::Paged) MorePrompt();
    DosError error = DosError::None;
    const bool atEnd = TextEof(file, &error);
    IoCheck(error, "reading", name.View());
    if (atEnd) break;
  } while (!door.stopListing);

  IoCheck(CloseText(file), "closing", name.View());
  PlaceCursor(door.cursorColumn, door.cursorRow);
  ShowCursor();
}
