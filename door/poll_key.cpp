// The door kit's one source of keys, and the supervision of the call that
// runs on every poll: carrier, time limit and warning, inactivity, the
// status bar's clock.

#include "door/poll_key.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "comm/port_layer.h"
#include "door/door_state.h"
#include "door/key_codes.h"
#include "door/output_engine.h"
#include "door/status_bar.h"
#include "door/sysop_chat.h"
#include "door/sysop_keys.h"
#include "door/time_keeping.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

namespace {

constexpr std::int32_t kWarningSeconds = 120;
constexpr std::string_view kTwoMinuteWarning = "\r\nWarning only 2 minutes left!!!\r\n\n";

// How long each of the two characters after a caller's ESC may take: about
// a second. A terminal sends its cursor sequences in one burst, and a lone
// ESC must not hold the door past its carrier and time checks.
constexpr std::int32_t kSequenceWaitTicks = 18;

struct CursorSequence {
  std::string_view text;
  std::uint8_t DoorState::*indication;
};

constexpr CursorSequence kCursorSequences[] = {
    {"[A", &DoorState::keyUp},   {"[B", &DoorState::keyDown}, {"[D", &DoorState::keyLeft},
    {"[C", &DoorState::keyRight}, {"[H", &DoorState::keyHome}, {"[K", &DoorState::keyEnd},
};

void ClearIndications() {
  door.keyUp = door.keyDown = door.keyLeft = door.keyRight = door.keyHome = door.keyEnd = 0;
}

[[noreturn]] void EndOnCarrierLoss() {
  // Set before the write-back, so the host BBS finds it in the drop file.
  door.dropFile.SetCarrierLost(true);
  ShutdownAndExit();
}

void CheckCarrier() {
  if (!PortCarrier(door.port)) EndOnCarrierLoss();
}

// One character of a cursor sequence, or false when none came within the
// wait. The carrier is watched throughout, so a caller who hangs up in the
// middle ends the run as at any other time; the wait sleeps in the
// keyboard's idle test, which a caller's byte (its interrupt) or a tick
// wakes, so it uses no CPU.
bool AwaitSequenceChar(std::uint8_t& c) {
  const std::uint32_t start = BiosTickCount();
  for (;;) {
    if (PortCharReady(door.port)) {
      PortReceive(door.port, c);
      return true;
    }
    CheckCarrier();
    if (TicksSince(start) >= kSequenceWaitTicks) return false;
    (void)KeyPressed();  // a sysop's key stays waiting for step 4
  }
}

// The caller's character; after an ESC the next two characters are taken
// too, and a cursor sequence among them sets its indication.
std::uint8_t ReceiveFromCaller() {
  std::uint8_t c = 0;
  PortReceive(door.port, c);
  door.lastKeyLocal = 0;
  if (c != keys::Escape) return c;

  char sequence[2] = {};
  for (char& s : sequence) {
    std::uint8_t next = 0;
    // A character that does not come ends the sequence: the ESC alone is
    // the key.
    if (!AwaitSequenceChar(next)) return keys::Escape;
    s = static_cast<char>(next);
  }
  const std::string_view text(sequence, 2);
  for (const CursorSequence& known : kCursorSequences) {
    if (known.text == text) door.*known.indication = 1;
  }
  return keys::Escape;
}

std::uint8_t ReadLocalKey() {
  std::uint8_t k = ReadKey();
  door.lastKeyLocal = 1;
  if (k == keys::Escape && door.chatActive) {
    door.sysopInterrupted = 1;
    door.chatActive = 0;
    SysopChat();  // sees chat off: only the closing line
    return keys::Escape;
  }
  if (k == keys::Extended && KeyPressed()) RunHotKey(ReadKey());
  return k;
}

// The first tick at which Supervise can come out differently than now: the
// limits, the warning and (while the bar shows) the bar's clock. An idle
// poll need not wake before it, since nothing else it watches moves on
// with the time.
std::uint32_t QuietUntil() {
  const std::uint32_t now = BiosTickCount();
  std::int32_t ahead = std::min(TicksUntilSecondsLeft(0, now), TicksUntilIdleLimit(now));
  if (SecondsLeft(now) > kWarningSeconds) ahead = std::min(ahead, TicksUntilSecondsLeft(kWarningSeconds, now));
  if (door.dropFile.StatusBarOn()) ahead = std::min(ahead, TicksUntilRefresh(now));
  return now + static_cast<std::uint32_t>(std::max(ahead, 1));
}

void Supervise() {
  std::uint32_t now = BiosTickCount();
  std::int32_t left = SecondsLeft(now);
  if (left <= 0) ShutdownAndExit();
  if (left <= kWarningSeconds && !door.warnedTwoMinutes) {
    door.warnedTwoMinutes = 1;
    WriteCoded(kTwoMinuteWarning);
    // The checks below see the clock as it stands after the output.
    now = BiosTickCount();
    left = SecondsLeft(now);
  }
  // Time given back by the sysop re-arms the warning.
  if (left > kWarningSeconds && door.warnedTwoMinutes) door.warnedTwoMinutes = 0;
  if (IdleSecondsLeft(now) <= 0) ShutdownAndExit();
  if (SecondsToRefresh(now) <= 0) {
    if (door.dropFile.StatusBarOn()) {
      DrawStatusBar(barMode::TimeAndMemory);
      now = BiosTickCount();  // the next second counts from the end of the drawing
    }
    door.refreshStamp = now;
  }
}

}  // namespace

std::uint8_t PollKey() {
  ClearIndications();
  door.sysopInterrupted = 0;
  std::uint8_t result = 0;

  const bool remote = !door.dropFile.LocalMode();
  if (remote) CheckCarrier();
  const bool fromCaller = remote && PortCharReady(door.port);
  if (fromCaller) result = ReceiveFromCaller();
  // The sysop's key wins; a caller's character of the same call is lost.
  // A call that took one is no idle poll: typed-ahead characters must not
  // wait a tick each.
  if (fromCaller ? KeyWaiting() : KeyPressed(QuietUntil())) result = ReadLocalKey();

  // Hot keys (0) are no activity of the caller's.
  if (result != 0) door.lastKeyStamp = BiosTickCount();
  Supervise();
  return result;
}
