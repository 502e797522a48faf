#pragma once
// The BIOS keyboard buffer: 16 key words (scan code in the high byte, the
// character in the low byte; 0 as character marks an extended key). Fed by
// the sysop terminal's thread or by a test script, read by the main line.

#include <cstdint>
#include <optional>

class Machine;

class KeyboardBuffer {
 public:
  explicit KeyboardBuffer(Machine& machine);

  // Puts a key word into the buffer; a full buffer drops it, as the BIOS
  // does (and beeps). Wakes an idle wait.
  void Push(std::uint16_t keyWord);
  // Convenience for tests and the terminal: an ordinary character (scan 0
  // when unknown) or an extended key by scan code.
  void PushChar(std::uint8_t c);
  void PushExtended(std::uint8_t scanCode);

  bool Empty() const;
  std::optional<std::uint16_t> Pop();
  std::optional<std::uint16_t> Peek() const;

 private:
  struct State;
  State* state_;
  Machine& machine_;
 public:
  ~KeyboardBuffer();
  KeyboardBuffer(const KeyboardBuffer&) = delete;
  KeyboardBuffer& operator=(const KeyboardBuffer&) = delete;
};
