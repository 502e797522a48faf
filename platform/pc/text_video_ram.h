#pragma once
// Text video RAM: 80 columns x rows of character/attribute words, shared by
// the console, the video unit and the sysop terminal's drawing thread. Each
// cell is an atomic word, so the drawing thread may read while the main line
// writes. Also holds the CRT state the BIOS sets: cursor position and shape.

#include <cstdint>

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

  // The change notice, for a reader on another thread (the sysop
  // terminal's drawing thread): a descriptor that turns readable at the
  // first change (cell, cursor, bell) after each ArmChangeNotice. A reader
  // that arms before it reads the memory misses no change; a writer pays
  // one atomic exchange a change, and a system call only for the change
  // that finds the notice armed. OpenChangeNotice makes the descriptor
  // (false when it cannot); it is polled for reading, then emptied with
  // TakeChangeNotice.
  bool OpenChangeNotice();
  int ChangeNoticeFd() const;
  void ArmChangeNotice();
  void TakeChangeNotice();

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
