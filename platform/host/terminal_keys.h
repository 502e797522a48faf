#pragma once
// The sysop's keys: what a Unix terminal sends (ncurses key codes, plain
// characters, and escape sequences ncurses did not recognise) turned into PC
// BIOS key words (platform/pc/scan_codes.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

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
