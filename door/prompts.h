#pragma once
// The Pause and More prompts. Each is sent to the caller and shown, waits
// through PollKey (which may end the program), rubs itself out again on
// both screens and starts a new page (door.lineCount 0).

// "(Pause)...Space to Resume:" until Enter, Space or a break-in by the sysop.
void PauseForKey();

// "(Pause)...More(Y/n/ns)?" and an answer of up to two characters, split
// into door.commandWord in capitals: "NS" sets door.nonStopAnswer and "N"
// door.stopListing; both are cleared first, so any other answer goes on.
void MorePrompt();
