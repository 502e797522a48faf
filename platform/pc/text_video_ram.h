#pragma once
// Text video RAM: 80 columns x rows of character/attribute words, shared by
// the console, the video unit and the sysop terminal's drawing thread. Each
// cell is an atomic word, so the drawing thread may read while the main line
// writes. Also holds the CRT state the BIOS sets: cursor position and shape.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

class TextVideoRam {
 public:
  static constexpr int kColumns = 80;

  explicit TextVideoRam(int rows = 25);

  int Rows() const;
  // Size of the memory in bytes (the whole page the adapter maps: at least
  // rows * 160).
  std::uint32_t SizeBytes() const;

  // Byte-addressed access within the memory; false outside it.
  bool Read8(std::uint32_t offset, std::uint8_t& value) const;
  bool Write8(std::uint32_t offset, std::uint8_t value);
  bool Read16(std::uint32_t offset, std::uint16_t& value) const;
  bool Write16(std::uint32_t offset, std::uint16_t value);

  // Cell at 0-based row/column: low byte the character, high byte the attribute.
  std::uint16_t Cell(int row, int column) const;
  void SetCell(int row, int column, std::uint16_t word);

  // Hardware cursor, 0-based; shape as INT 10h AH=01h (start line in CH,
  // end line in CL; bit 5 of the start line hides it).
  void SetCursor(int row, int column);
  int CursorRow() const;
  int CursorColumn() const;
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  std::uint8_t CursorStart() const;
  std::uint8_t CursorEnd() const;
  bool CursorVisible() const;

  // Every change (cell, cursor, bell) bumps the generation; the drawing
  // thread waits for it to move on.
  std::uint64_t Generation() const;
  // Waits until Generation() != seen or the timeout passes; returns the
  // generation now.
  std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  void RingBell();
  std::uint32_t BellCount() const;  // rings so far

 private:
  // defined by the implementation
  struct State;
  State* state_;
 public:
  ~TextVideoRam();
  TextVideoRam(const TextVideoRam&) = delete;
  TextVideoRam& operator=(const TextVideoRam&) = delete;
};
