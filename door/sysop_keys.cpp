// The hot-key table and what each key does.

#include "door/sysop_keys.h"

#include <cstddef>
#include <cstdint>

#include "door/capture_file.h"
#include "door/door_shutdown.h"
#include "door/door_state.h"
#include "door/output_engine.h"
#include "door/status_bar.h"
#include "door/sysop_chat.h"
#include "door/time_keeping.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

namespace {

constexpr std::int16_t kTimeAdjustSeconds = 300;
// Without the bar the window is the 25-row screen the door was designed
// for, also on a taller screen.
constexpr std::uint8_t kBareWindowBottom = 25;

void RedrawFlags() {
  if (door.dropFile.StatusBarOn()) DrawStatusBar(barMode::Flags);
}

void ToggleChat() {
  door.sysopInterrupted = 1;
  door.chatActive = door.chatActive ? 0 : 1;
  SysopChat();
  door.sysopInterrupted = 1;
}

// The cursor keeps its place on the screen while the window moves by the
// bar's two rows.
void ToggleStatusBar() {
  const std::uint8_t x = ConsoleColumn();
  const std::uint8_t y = ConsoleRow();
  if (door.dropFile.StatusBarOn()) {
    door.dropFile.SetStatusBarOn(false);
    ConsoleSetWindow(1, 1, kScreenColumns, kBareWindowBottom);
    DrawStatusBar(barMode::Erase);
    ConsoleGoTo(x, static_cast<std::uint8_t>(y + kBarRows));
  } else {
    door.dropFile.SetStatusBarOn(true);
    SetDoorWindow();
    DrawStatusBar(barMode::Paint);
    DrawStatusBar(barMode::Whole);
    // A cursor that stood on the bar's rows has no place in the window; it
    // stays where the window set it.
    if (y > kBarRows) ConsoleGoTo(x, static_cast<std::uint8_t>(y - kBarRows));
  }
}

void ToggleCapture() {
  door.dropFile.SetCaptureOn(!door.dropFile.CaptureOn());
  if (door.dropFile.CaptureOn()) {
    OpenCaptureFile();
  } else {
    CloseCaptureFile();
  }
  RedrawFlags();
}

void ToggleTerminalMode() {
  door.terminalMode = IsAnsiCaller() ? kAsciiMode : kAnsiMode;
  RedrawFlags();
}

void ToggleFlagS() {
  door.dropFile.SetFlagS(!door.dropFile.FlagS());
  RedrawFlags();
}

void ToggleFlagF() {
  door.dropFile.SetFlagF(!door.dropFile.FlagF());
  RedrawFlags();
}

void ToggleFlagC() {
  door.dropFile.SetFlagC(!door.dropFile.FlagC());
  RedrawFlags();
}

void SendMacro(std::uint8_t scanCode) {
  WriteCoded(door.nodeConfig.SysopMacro(static_cast<std::size_t>(scanCode - scan::ShiftF1)));
  door.sysopInterrupted = 1;
}

struct HotKey {
  std::uint8_t scanCode;
  void (*action)();
};

constexpr HotKey kHotKeys[] = {
    {.scanCode = scan::F1, .action = ToggleChat},
    {.scanCode = scan::F10, .action = ToggleStatusBar},
    {.scanCode = scan::Home, .action = [] { door.keyHome = 1; }},
    {.scanCode = scan::Up, .action = [] { door.keyUp = 1; }},
    {.scanCode = scan::PageUp, .action = [] { AdjustTimeLeft(kTimeAdjustSeconds); }},
    {.scanCode = scan::Left, .action = [] { door.keyLeft = 1; }},
    {.scanCode = scan::Right, .action = [] { door.keyRight = 1; }},
    {.scanCode = scan::End, .action = [] { door.keyEnd = 1; }},
    {.scanCode = scan::Down, .action = [] { door.keyDown = 1; }},
    {.scanCode = scan::PageDown, .action = [] { AdjustTimeLeft(-kTimeAdjustSeconds); }},
    {.scanCode = scan::AltQ, .action = ToggleCapture},
    {.scanCode = scan::AltA, .action = ToggleTerminalMode},
    {.scanCode = scan::AltS, .action = ToggleFlagS},
    {.scanCode = scan::AltF, .action = ToggleFlagF},
    {.scanCode = scan::AltH, .action = ShutdownAndExit},
    {.scanCode = scan::AltX, .action = ShutdownAndExit},
    {.scanCode = scan::AltC, .action = ToggleFlagC},
};

}  // namespace

void RunHotKey(std::uint8_t scanCode) {
  // Shift-F1 to F10 send macros 1-10, Ctrl-F1 to F10 (right after them)
  // macros 11-20.
  if (scanCode >= scan::ShiftF1 && scanCode <= scan::CtrlF10) {
    SendMacro(scanCode);
    return;
  }
  for (const HotKey& hotKey : kHotKeys) {
    if (hotKey.scanCode == scanCode) {
      hotKey.action();
      return;
    }
  }
}

void ShutdownAndExit() {
  ShutdownDoor();
  Halt(0);
}
