#pragma once
// The door kit's one record of the call in progress. One instance, `door`,
// owned by the door kit for the whole run. Flags are bytes: 0 off, 1 set.

#include <array>
#include <cstdint>
#include <string_view>

#include "door/node_files.h"
#include "platform/dos.h"
#include "platform/short_string.h"

struct PortRecord;

// The door kit's table of text-file operations, filled by InitDoor and
// installed into a file by SharedOpen.
struct SharedTextOperations {
  TextFunction read = nullptr;
  TextFunction write = nullptr;
  TextFunction appendSeek = nullptr;
  TextFunction flush = nullptr;
  TextFunction close = nullptr;
};

struct DoorState {
  // start-up values and node-file images
  std::uint8_t nodeNumber = 0;
  ShortString systemDir;  // at most 80 characters, ends in a backslash
  NodeConfig nodeConfig;
  DropFile dropFile;
  TextFile captureFile;
  PortRecord* port = nullptr;  // none in local mode
  std::uint8_t portIndex = 0;
  std::uint16_t portError = 0;
  ShortString terminalMode;  // "ANS" or "ASC"
  std::uint8_t screenRows = 25;
  SharedTextOperations sharedText;

  // output engine
  std::uint8_t cursorColumn = 1;
  std::uint8_t cursorRow = 1;  // absolute screen row
  std::uint8_t lineCount = 0;
  std::uint8_t printedLength = 0;
  ShortString lastBackground;  // empty, one digit, or " "

  // local ANSI emulator
  std::uint8_t ansiState = 0;
  ShortString ansiParams;  // at most 10 characters
  std::uint8_t savedColumn = 0;
  std::uint8_t savedRow = 0;

  // key input, chat
  std::uint8_t lastKeyLocal = 0;
  std::uint8_t sysopInterrupted = 0;
  std::uint8_t chatActive = 0;
  std::uint8_t warnedTwoMinutes = 0;
  std::uint8_t keyUp = 0, keyDown = 0, keyLeft = 0, keyRight = 0, keyHome = 0, keyEnd = 0;

  // prompts and file display
  std::uint8_t stopListing = 0;
  std::uint8_t nonStopAnswer = 0;
  ShortString commandWord;  // at most 100 characters
  std::uint8_t paramCount = 0;
  std::array<ShortString, 21> paramWords;  // 1 to 20 used

  // BIOS tick stamps
  std::uint32_t startStamp = 0;
  std::uint32_t refreshStamp = 0;
  std::uint32_t lastKeyStamp = 0;
};

extern DoorState door;

// The two terminal modes; a caller in "ANS" gets colour codes and ANSI.
inline constexpr std::string_view kAnsiMode = "ANS";
inline constexpr std::string_view kAsciiMode = "ASC";
bool IsAnsiCaller();

// Back to the state before InitDoor (tests start every case from here).
void ResetDoorState();
