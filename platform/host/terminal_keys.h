#pragma once
// The sysop's keys: what a Unix terminal sends (ncurses key codes, plain
// characters, and escape sequences ncurses did not recognise) turned into PC
// BIOS key words: scan code in the high byte, character in the low byte,
// character 0 for an extended key.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace pckey {
constexpr std::uint16_t Escape = 0x011B;
constexpr std::uint16_t Enter = 0x1C0D;
constexpr std::uint16_t Backspace = 0x0E08;
constexpr std::uint16_t Tab = 0x0F09;
constexpr std::uint16_t ShiftTab = 0x0F00;

// Scan codes of extended keys (character 0).
constexpr std::uint8_t F1 = 59;         // F1-F10: 59-68
constexpr std::uint8_t ShiftF1 = 84;    // 84-93
constexpr std::uint8_t CtrlF1 = 94;     // 94-103
constexpr std::uint8_t AltF1 = 104;     // 104-113
constexpr std::uint8_t F11 = 133;       // enhanced keyboard: F11 133, F12 134
constexpr std::uint8_t ShiftF11 = 135;
constexpr std::uint8_t CtrlF11 = 137;
constexpr std::uint8_t AltF11 = 139;
constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t PageUp = 73;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PageDown = 81;
constexpr std::uint8_t Insert = 82;
constexpr std::uint8_t Delete = 83;

constexpr std::uint16_t Extended(std::uint8_t scan) { return static_cast<std::uint16_t>(scan << 8); }
}  // namespace pckey

// One thing the terminal gave: an ncurses key code (KEY_F(1), KEY_PPAGE ...)
// or a character (Unicode).
struct TerminalInput {
  bool isKeyCode = false;
  std::uint32_t value = 0;
};

// A key code of ncurses. Shifted and control function keys follow xterm's
// numbering (F13-F24 are Shift-F1-F12, F25-F36 Ctrl-F1-F12, F49-F60 Alt).
std::optional<std::uint16_t> MapCursesKey(int keyCode);
// A character typed on its own (not after ESC): controls, ASCII with the
// scan code of its key on a US keyboard, other Unicode through code page 437.
std::optional<std::uint16_t> MapCharacter(char32_t c);
// A character typed right after ESC: Alt with that key.
std::optional<std::uint16_t> MapAltCharacter(char32_t c);

// Turns the input stream into key words. ESC is held back: a character that
// follows quickly makes it Alt, "[" or "O" start an escape sequence, and
// when nothing follows within the escape window, ESC stands alone. A
// sequence once begun waits far longer for its rest, so that one cut into
// pieces by a slow link (or by ncurses giving up on it and handing out the
// bytes it had) is still one key. Time is what the caller says it is: Feed
// carries the moment a byte was read, and Tick, called when nothing more was
// there to read, ends a window that has run out.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  // How long ESC waits for what follows it before it stands alone.
  static constexpr std::chrono::milliseconds kEscapeWindow{40};
  // How long a begun sequence ("ESC [", "ESC O" and what came after them)
  // waits for each next byte; then "ESC O" and "ESC [" alone are Alt-O and
  // Alt-[, and a sequence cut off midway names no key.
  static constexpr std::chrono::milliseconds kSequenceWindow{500};

  void Feed(TerminalInput input, Clock::time_point now, std::vector<std::uint16_t>& keys);
  // Gives what is held back if its window has run out by `now`.
  void Tick(Clock::time_point now, std::vector<std::uint16_t>& keys);
  // Gives what is held back at once, as if its window had run out.
  void Expire(std::vector<std::uint16_t>& keys);
  bool Pending() const { return state_ != State::Idle; }
  // When what is held back runs out; only meaningful while Pending().
  Clock::time_point Deadline() const;

 private:
  enum class State : std::uint8_t { Idle, Escape, Sequence };
  static constexpr std::size_t kMaxSequence = 16;

  void Step(char32_t c, std::vector<std::uint16_t>& keys);
  void FeedSequence(char32_t c, std::vector<std::uint16_t>& keys);
  void Reset();

  State state_ = State::Idle;
  Clock::time_point last_{};  // when the last byte held back came
  char introducer_ = 0;       // '[' or 'O'
  char sequence_[kMaxSequence] = {};
  std::size_t length_ = 0;
  bool overflow_ = false;
};

// An escape sequence after ESC: introducer '[' or 'O', the parameter bytes
// and the final byte ("[1;5P" is introducer '[', params "1;5", final 'P').
std::optional<std::uint16_t> MapEscapeSequence(char introducer, const char* params,
                                               std::size_t length, char final);
