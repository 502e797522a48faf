#pragma once
// Code page 437 as UTF-8 text and back, for a caller whose terminal is
// UTF-8: each byte the program sends becomes its character's UTF-8, and
// what the terminal types becomes the byte of code page 437 again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The UTF-8 of one byte's character (see Cp437TextCharacter).
struct Utf8Char {
  std::uint8_t size = 0;
  std::array<std::uint8_t, 4> bytes{};
};
const Utf8Char& Cp437AsUtf8(std::uint8_t byte);

// Appends the UTF-8 of `size` bytes of code page 437.
void AppendUtf8(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

// UTF-8 from the terminal into code page 437, a read at a time: a sequence
// cut by the end of one read is finished by the next. A character that code
// page 437 has not becomes '?'. Bytes that are no UTF-8 (a stray
// continuation, a sequence broken off, a lead byte that cannot start one)
// pass as they are, so a terminal that sends code page 437 after all still
// gets its accented letters through.
class Utf8Decoder {
 public:
  // Appends the bytes of code page 437 that `data` completes.
  void Decode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
  // Appends the start of an unfinished sequence as it is, and forgets it.
  void Release(std::vector<std::uint8_t>& out);
  // Bytes of an unfinished sequence waiting for the rest (0 to 3).
  std::size_t Held() const { return count_; }

 private:
  void Take(std::uint8_t byte, std::vector<std::uint8_t>& out);
  bool Continues(std::uint8_t byte) const;

  std::array<std::uint8_t, 3> held_{};
  std::size_t count_ = 0;  // bytes of the sequence so far, the lead included
  std::size_t length_ = 0;  // bytes the lead says the sequence has
  char32_t value_ = 0;
};
