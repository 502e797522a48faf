#include "platform/pc/text_video_ram.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {
constexpr int kDefaultRows = 25;
constexpr int kMaxRows = 100;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kPowerOnAttribute = 0x07;
constexpr std::uint8_t kCursorHidden = 0x20;  // bit 5 of the start line
// The BIOS's colour-mode cursor: scan lines 6 to 7.
constexpr std::uint8_t kDefaultCursorStart = 6;
constexpr std::uint8_t kDefaultCursorEnd = 7;

// The memory is held as 64-bit words of four cells each, the first cell in
// the low bits, as the PC's little-endian memory lays the bytes out. A row
// (80 cells) is 20 whole words, so moving rows moves words, a quarter of
// the atomic accesses a cell at a time would take.
constexpr unsigned kCellsPerWord = 4;
constexpr unsigned kBitsPerCell = 16;
constexpr unsigned kBytesPerWord = 8;
constexpr std::uint64_t kCellMask = 0xFFFF;
constexpr std::uint64_t kByteMask = 0xFF;

int ValidRows(int rows) { return rows >= 1 && rows <= kMaxRows ? rows : kDefaultRows; }

std::uint64_t FourCells(std::uint16_t word) { return word * 0x0001000100010001ull; }
}  // namespace

struct TextVideoRam::State {
  std::unique_ptr<std::atomic<std::uint64_t>[]> words;
  std::atomic<int> cursorRow{0};
  std::atomic<int> cursorColumn{0};
  std::atomic<std::uint8_t> cursorStart{kDefaultCursorStart};
  std::atomic<std::uint8_t> cursorEnd{kDefaultCursorEnd};
  std::atomic<std::uint32_t> bells{0};

  // The change notice. The reader sets `armed` and the first change after
  // it takes it back and signals the descriptor. Both sides use exchanges
  // (read-modify-writes): a writer's exchange either comes after the
  // reader's, and finds it armed, or before it, and the reader's exchange,
  // reading what the writer's left, makes the change visible to the reads
  // that follow it. A cache line of its own: the main line takes it once an
  // operation, the reader once a frame, and neither should slow the other's
  // access to the cells.
  alignas(64) std::atomic<bool> armed{false};
  std::atomic<bool> frameWanted{false};
  // The writer's hold, and a change it kept from the reader: the writer's
  // alone, so plain order on its thread is all they need.
  std::atomic<bool> held{false};
  std::atomic<bool> heldChange{false};
  std::atomic<int> noticeFd{-1};
  // Operations that changed cells, counted by the one writer from a start
  // no other memory of the process shares (see CellStamp).
  std::atomic<std::uint64_t> cellChanges{FirstCellStamp()};

  static std::uint64_t FirstCellStamp() {
    static std::atomic<std::uint64_t> memories{0};
    return (memories.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
  }

  void CellsChanged() {
    cellChanges.store(cellChanges.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    Changed();
  }

  explicit State(int rows)
      : words(new std::atomic<std::uint64_t>[static_cast<std::size_t>(rows) * kColumns / kCellsPerWord]) {
    const std::uint64_t blank = FourCells(static_cast<std::uint16_t>(kPowerOnAttribute << 8 | kBlank));
    const auto count = static_cast<std::size_t>(rows) * kColumns / kCellsPerWord;
    for (std::size_t i = 0; i < count; ++i) words[i].store(blank, std::memory_order_relaxed);
  }

  void Signal() {
    const std::uint64_t one = 1;
    // A full counter already reads as a change; nothing is lost when the
    // write fails.
    [[maybe_unused]] ssize_t n = write(noticeFd.load(std::memory_order_relaxed), &one, sizeof one);
  }

  void Changed() {
    if (!armed.exchange(false, std::memory_order_acq_rel)) return;
    if (held.load(std::memory_order_relaxed)) {
      heldChange.store(true, std::memory_order_relaxed);
    } else {
      Signal();
    }
  }

  // Cells by index (row * 80 + column). The stores are the one writer's
  // own read-modify-writes of a word: no other thread stores cells.
  std::uint16_t LoadCell(unsigned index) const {
    const std::uint64_t word = words[index / kCellsPerWord].load(std::memory_order_relaxed);
    return static_cast<std::uint16_t>(word >> (index % kCellsPerWord * kBitsPerCell));
  }
  // Both stores below say whether the memory changed: a word written
  // again as it stood is no change to show.
  bool StoreCell(unsigned index, std::uint16_t value) {
    std::atomic<std::uint64_t>& word = words[index / kCellsPerWord];
    const unsigned shift = index % kCellsPerWord * kBitsPerCell;
    const std::uint64_t old = word.load(std::memory_order_relaxed);
    const std::uint64_t now = (old & ~(kCellMask << shift)) | (std::uint64_t{value} << shift);
    word.store(now, std::memory_order_relaxed);
    return now != old;
  }

  std::uint8_t LoadByte(std::uint32_t offset) const {
    const std::uint64_t word = words[offset / kBytesPerWord].load(std::memory_order_relaxed);
    return static_cast<std::uint8_t>(word >> (offset % kBytesPerWord * 8));
  }
  bool StoreByte(std::uint32_t offset, std::uint8_t value) {
    std::atomic<std::uint64_t>& word = words[offset / kBytesPerWord];
    const unsigned shift = offset % kBytesPerWord * 8;
    const std::uint64_t old = word.load(std::memory_order_relaxed);
    const std::uint64_t now = (old & ~(kByteMask << shift)) | (std::uint64_t{value} << shift);
    word.store(now, std::memory_order_relaxed);
    return now != old;
  }

  // `count` cells from `from` to `to`, first to last (so `to` may lie
  // before `from` in an overlapping move); the two differ by whole words.
  void CopyCells(unsigned to, unsigned from, unsigned count) {
    for (; count > 0 && to % kCellsPerWord != 0; --count) StoreCell(to++, LoadCell(from++));
    std::atomic<std::uint64_t>* const w = words.get();
    for (; count >= kCellsPerWord; count -= kCellsPerWord, to += kCellsPerWord, from += kCellsPerWord) {
      w[to / kCellsPerWord].store(w[from / kCellsPerWord].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    for (; count > 0; --count) StoreCell(to++, LoadCell(from++));
  }

  void FillCells(unsigned at, unsigned count, std::uint16_t value) {
    for (; count > 0 && at % kCellsPerWord != 0; --count) StoreCell(at++, value);
    std::atomic<std::uint64_t>* const w = words.get();
    const std::uint64_t four = FourCells(value);
    for (; count >= kCellsPerWord; count -= kCellsPerWord, at += kCellsPerWord) {
      w[at / kCellsPerWord].store(four, std::memory_order_relaxed);
    }
    for (; count > 0; --count) StoreCell(at++, value);
  }
};

TextVideoRam::TextVideoRam(int rows)
    : rows_(ValidRows(rows)),
      sizeBytes_(static_cast<std::uint32_t>(rows_) * kColumns * 2),
      state_(new State(rows_)) {}

TextVideoRam::~TextVideoRam() {
  if (const int fd = state_->noticeFd.load(); fd >= 0) close(fd);
  delete state_;
}

bool TextVideoRam::Read8(std::uint32_t offset, std::uint8_t& value) const {
  if (offset >= sizeBytes_) return false;
  value = state_->LoadByte(offset);
  return true;
}

bool TextVideoRam::Write8(std::uint32_t offset, std::uint8_t value) {
  if (offset >= sizeBytes_) return false;
  if (state_->StoreByte(offset, value)) state_->CellsChanged();
  return true;
}

bool TextVideoRam::Read16(std::uint32_t offset, std::uint16_t& value) const {
  if (offset >= sizeBytes_ || sizeBytes_ - offset < 2) return false;
  if ((offset & 1) == 0) {
    value = state_->LoadCell(offset / 2);
  } else {
    value = static_cast<std::uint16_t>(state_->LoadByte(offset + 1) << 8 | state_->LoadByte(offset));
  }
  return true;
}

bool TextVideoRam::Write16(std::uint32_t offset, std::uint16_t value) {
  if (offset >= sizeBytes_ || sizeBytes_ - offset < 2) return false;
  bool changed = false;
  if ((offset & 1) == 0) {
    changed = state_->StoreCell(offset / 2, value);
  } else {
    changed = state_->StoreByte(offset, static_cast<std::uint8_t>(value));
    changed = state_->StoreByte(offset + 1, static_cast<std::uint8_t>(value >> 8)) || changed;
  }
  if (changed) state_->CellsChanged();
  return true;
}

std::uint16_t TextVideoRam::Cell(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= kColumns) return 0;
  return state_->LoadCell(static_cast<unsigned>(row * kColumns + column));
}

void TextVideoRam::SetCell(int row, int column, std::uint16_t word) {
  if (row < 0 || row >= rows_ || column < 0 || column >= kColumns) return;
  if (state_->StoreCell(static_cast<unsigned>(row * kColumns + column), word)) state_->CellsChanged();
}

namespace {

bool OnScreen(const TextVideoRam::Area& area, int rows) {
  return area.top >= 0 && area.top <= area.bottom && area.bottom < rows && area.left >= 0 &&
         area.left <= area.right && area.right < TextVideoRam::kColumns;
}

// The area's cells as indexes: where its first row starts, its width and
// height, and the distance from one of its rows to the next.
struct Block {
  unsigned first, width, height;
  static constexpr unsigned kStride = TextVideoRam::kColumns;
  explicit Block(const TextVideoRam::Area& a)
      : first(static_cast<unsigned>(a.top * TextVideoRam::kColumns + a.left)),
        width(static_cast<unsigned>(a.right - a.left + 1)),
        height(static_cast<unsigned>(a.bottom - a.top + 1)) {}
  bool WholeRows() const { return width == kStride; }
  unsigned Row(unsigned i) const { return first + i * kStride; }
};

}  // namespace

void TextVideoRam::Fill(const Area& area, std::uint16_t word) {
  if (!OnScreen(area, rows_)) return;
  const Block b(area);
  if (b.WholeRows()) {
    state_->FillCells(b.first, b.height * b.width, word);
  } else {
    for (unsigned i = 0; i < b.height; ++i) state_->FillCells(b.Row(i), b.width, word);
  }
  state_->CellsChanged();
}

void TextVideoRam::ScrollUp(const Area& area, int count, std::uint16_t blank) {
  if (!OnScreen(area, rows_) || count < 1) return;
  const Block b(area);
  const unsigned by = std::min(static_cast<unsigned>(count), b.height);
  const unsigned moved = b.height - by;
  if (b.WholeRows()) {
    // Whole rows lie one after another: one move.
    state_->CopyCells(b.first, b.Row(by), moved * b.width);
  } else {
    for (unsigned i = 0; i < moved; ++i) state_->CopyCells(b.Row(i), b.Row(i + by), b.width);
  }
  for (unsigned i = moved; i < b.height; ++i) state_->FillCells(b.Row(i), b.width, blank);
  state_->CellsChanged();
}

std::uint64_t TextVideoRam::CellStamp() const { return state_->cellChanges.load(std::memory_order_relaxed); }

void TextVideoRam::ReadCells(std::uint16_t* cells) const {
  const unsigned count = static_cast<unsigned>(rows_) * kColumns / kCellsPerWord;
  const std::atomic<std::uint64_t>* const w = state_->words.get();
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t four = w[i].load(std::memory_order_relaxed);
    for (unsigned k = 0; k < kCellsPerWord; ++k) *cells++ = static_cast<std::uint16_t>(four >> (k * kBitsPerCell));
  }
}

void TextVideoRam::SetCursor(int row, int column) {
  state_->cursorRow.store(row, std::memory_order_relaxed);
  state_->cursorColumn.store(column, std::memory_order_relaxed);
  state_->Changed();
}

int TextVideoRam::CursorRow() const { return state_->cursorRow.load(std::memory_order_relaxed); }
int TextVideoRam::CursorColumn() const { return state_->cursorColumn.load(std::memory_order_relaxed); }

void TextVideoRam::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  state_->cursorStart.store(start, std::memory_order_relaxed);
  state_->cursorEnd.store(end, std::memory_order_relaxed);
  state_->Changed();
}

std::uint8_t TextVideoRam::CursorStart() const { return state_->cursorStart.load(std::memory_order_relaxed); }
std::uint8_t TextVideoRam::CursorEnd() const { return state_->cursorEnd.load(std::memory_order_relaxed); }
bool TextVideoRam::CursorVisible() const { return (CursorStart() & kCursorHidden) == 0; }

bool TextVideoRam::OpenChangeNotice() {
  if (state_->noticeFd.load() >= 0) return true;
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return false;
  state_->noticeFd.store(fd);
  return true;
}

int TextVideoRam::ChangeNoticeFd() const { return state_->noticeFd.load(); }

void TextVideoRam::ArmChangeNotice() {
  if (state_->noticeFd.load() >= 0) state_->armed.exchange(true, std::memory_order_acq_rel);
}

bool TextVideoRam::ChangedSinceArmed() const {
  return state_->noticeFd.load(std::memory_order_relaxed) >= 0 && !state_->armed.load(std::memory_order_acquire);
}

void TextVideoRam::TakeChangeNotice() {
  std::uint64_t count = 0;
  // Empty already (EAGAIN) is as good as emptied.
  [[maybe_unused]] ssize_t n = read(state_->noticeFd.load(), &count, sizeof count);
}

void TextVideoRam::RequestFrame() {
  State& s = *state_;
  // Armed: the reader has read everything since its last arming and hears
  // of the next change. Else it may hold changes back; one request wakes it.
  if (s.noticeFd.load(std::memory_order_relaxed) < 0 || s.armed.load(std::memory_order_acquire)) return;
  if (!s.frameWanted.exchange(true, std::memory_order_acq_rel)) s.Signal();
}

void TextVideoRam::HoldChangeNotice() { state_->held.store(true, std::memory_order_relaxed); }

bool TextVideoRam::ReleaseChangeNotice() {
  state_->held.store(false, std::memory_order_relaxed);
  return state_->heldChange.exchange(false, std::memory_order_relaxed);
}

bool TextVideoRam::TakeFrameRequest() { return state_->frameWanted.exchange(false, std::memory_order_acq_rel); }

void TextVideoRam::RingBell() {
  state_->bells.fetch_add(1, std::memory_order_relaxed);
  state_->Changed();
}

std::uint32_t TextVideoRam::BellCount() const { return state_->bells.load(std::memory_order_relaxed); }
