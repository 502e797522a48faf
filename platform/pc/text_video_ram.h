#pragma once
// Text video RAM: 80 columns x rows of character/attribute words, shared by
// the console, the video unit and the sysop terminal's drawing thread. The
// memory is written by one thread at a time (the main line) and may be read
// from another while it is written: every access is atomic, a cell is never
// seen half written, and an operation that changes many cells (a scroll, a
// fill) costs one change notice, not one a cell. Also holds the CRT state
// the BIOS sets: cursor position and shape.

#include <cstdint>

class TextVideoRam {
 public:
  static constexpr int kColumns = 80;

  explicit TextVideoRam(int rows = 25);

  int Rows() const { return rows_; }
  // Size of the memory in bytes (the whole page the adapter maps: at least
  // rows * 160).
  std::uint32_t SizeBytes() const { return sizeBytes_; }

  // Byte-addressed access within the memory; false outside it.
  bool Read8(std::uint32_t offset, std::uint8_t& value) const;
  bool Write8(std::uint32_t offset, std::uint8_t value);
  bool Read16(std::uint32_t offset, std::uint16_t& value) const;
  bool Write16(std::uint32_t offset, std::uint16_t value);

  // Cell at 0-based row/column: low byte the character, high byte the attribute.
  std::uint16_t Cell(int row, int column) const;
  void SetCell(int row, int column, std::uint16_t word);

  // A block of cells, 0-based rows and columns, both edges included, as the
  // BIOS's window calls take it. The operations below do nothing (and are
  // no change) unless the area lies on the screen.
  struct Area {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
  };
  // Every cell of the area set to `word`.
  void Fill(const Area& area, std::uint16_t word);
  // The area's contents moved up by `count` rows (its top rows are lost),
  // the rows that come free at its bottom set to `blank`; a `count` of the
  // area's height or more blanks it all.
  void ScrollUp(const Area& area, int count, std::uint16_t blank);

  // Every cell, row after row, into `cells` (room for Rows() * 80): one
  // quick pass, so a reader on another thread holds the memory's cache
  // lines no longer than it must while the main line writes.
  void ReadCells(std::uint16_t* cells) const;
  // Moves on with every operation that changes a cell, and differs from
  // that of any other memory made in the process: the writer's own (the
  // main line's) way to tell that cells it wrote still hold what it wrote.
  std::uint64_t CellStamp() const;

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
  // first change (cells, cursor, bell) after each ArmChangeNotice; a cell
  // written as it stands is no change. A reader that arms before it reads
  // the memory misses no change; a writer pays one atomic exchange an
  // operation, and a system call only for the change that finds the notice
  // armed. OpenChangeNotice makes the
  // descriptor (false when it cannot); it is polled for reading, then
  // emptied with TakeChangeNotice.
  bool OpenChangeNotice();
  int ChangeNoticeFd() const;
  void ArmChangeNotice();
  void TakeChangeNotice();
  // The memory changed since the last ArmChangeNotice (for the reader).
  bool ChangedSinceArmed() const;

  // The program waits (for a key, say): what it changed should be shown
  // now, whatever pace the reader keeps. Turns the notice's descriptor
  // readable when a change since the reader's last arming may not be shown
  // yet, and marks the request, which TakeFrameRequest hands the reader
  // once. Costs nothing more when everything is shown.
  void RequestFrame();
  bool TakeFrameRequest();
  // The writer's own: until the release, the first change after an arming
  // disarms the notice without turning its descriptor readable. For a
  // burst the writer will show itself before it sleeps (a prompt woken by
  // the clock redraws its bar), so that it costs the reader no wake. The
  // release says whether a change went unsignalled; the writer then shows
  // it or asks for a frame.
  void HoldChangeNotice();
  bool ReleaseChangeNotice();

  void RingBell();
  std::uint32_t BellCount() const;  // rings so far

 private:
  // defined by the implementation
  struct State;
  const int rows_;
  const std::uint32_t sizeBytes_;
  State* state_;

 public:
  ~TextVideoRam();
  TextVideoRam(const TextVideoRam&) = delete;
  TextVideoRam& operator=(const TextVideoRam&) = delete;
};
