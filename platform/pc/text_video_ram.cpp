#include "platform/pc/text_video_ram.h"

#include <sys/eventfd.h>
#include <unistd.h>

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
}  // namespace

struct TextVideoRam::State {
  int rows;
  std::unique_ptr<std::atomic<std::uint16_t>[]> cells;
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
  // that follow it.
  std::atomic<bool> armed{false};
  std::atomic<int> noticeFd{-1};

  explicit State(int r) : rows(r), cells(new std::atomic<std::uint16_t>[static_cast<std::size_t>(r) * kColumns]) {
    const std::uint16_t blank = static_cast<std::uint16_t>(kPowerOnAttribute << 8 | kBlank);
    for (int i = 0; i < r * kColumns; ++i) cells[i].store(blank, std::memory_order_relaxed);
  }

  void Changed() {
    if (!armed.exchange(false, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    // A full counter already reads as a change; nothing is lost when the
    // write fails.
    [[maybe_unused]] ssize_t n = write(noticeFd.load(std::memory_order_relaxed), &one, sizeof one);
  }
};

TextVideoRam::TextVideoRam(int rows)
    : state_(new State(rows >= 1 && rows <= kMaxRows ? rows : kDefaultRows)) {}

TextVideoRam::~TextVideoRam() {
  if (const int fd = state_->noticeFd.load(); fd >= 0) close(fd);
  delete state_;
}

int TextVideoRam::Rows() const { return state_->rows; }

std::uint32_t TextVideoRam::SizeBytes() const {
  return static_cast<std::uint32_t>(state_->rows) * kColumns * 2;
}

bool TextVideoRam::Read8(std::uint32_t offset, std::uint8_t& value) const {
  if (offset >= SizeBytes()) return false;
  const std::uint16_t word = state_->cells[offset / 2].load(std::memory_order_relaxed);
  value = static_cast<std::uint8_t>((offset & 1) ? word >> 8 : word);
  return true;
}

bool TextVideoRam::Write8(std::uint32_t offset, std::uint8_t value) {
  if (offset >= SizeBytes()) return false;
  auto& cell = state_->cells[offset / 2];
  std::uint16_t old = cell.load(std::memory_order_relaxed);
  std::uint16_t next;
  do {
    next = (offset & 1) ? static_cast<std::uint16_t>((old & 0x00FF) | (value << 8))
                        : static_cast<std::uint16_t>((old & 0xFF00) | value);
  } while (!cell.compare_exchange_weak(old, next, std::memory_order_relaxed));
  state_->Changed();
  return true;
}

bool TextVideoRam::Read16(std::uint32_t offset, std::uint16_t& value) const {
  if (offset >= SizeBytes() || SizeBytes() - offset < 2) return false;
  if ((offset & 1) == 0) {
    value = state_->cells[offset / 2].load(std::memory_order_relaxed);
    return true;
  }
  std::uint8_t low = 0, high = 0;
  Read8(offset, low);
  Read8(offset + 1, high);
  value = static_cast<std::uint16_t>(high << 8 | low);
  return true;
}

bool TextVideoRam::Write16(std::uint32_t offset, std::uint16_t value) {
  if (offset >= SizeBytes() || SizeBytes() - offset < 2) return false;
  if ((offset & 1) == 0) {
    state_->cells[offset / 2].store(value, std::memory_order_relaxed);
    state_->Changed();
    return true;
  }
  Write8(offset, static_cast<std::uint8_t>(value));
  Write8(offset + 1, static_cast<std::uint8_t>(value >> 8));
  return true;
}

std::uint16_t TextVideoRam::Cell(int row, int column) const {
  if (row < 0 || row >= state_->rows || column < 0 || column >= kColumns) return 0;
  return state_->cells[row * kColumns + column].load(std::memory_order_relaxed);
}

void TextVideoRam::SetCell(int row, int column, std::uint16_t word) {
  if (row < 0 || row >= state_->rows || column < 0 || column >= kColumns) return;
  state_->cells[row * kColumns + column].store(word, std::memory_order_relaxed);
  state_->Changed();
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

void TextVideoRam::TakeChangeNotice() {
  std::uint64_t count = 0;
  // Empty already (EAGAIN) is as good as emptied.
  [[maybe_unused]] ssize_t n = read(state_->noticeFd.load(), &count, sizeof count);
}

void TextVideoRam::RingBell() {
  state_->bells.fetch_add(1, std::memory_order_relaxed);
  state_->Changed();
}

std::uint32_t TextVideoRam::BellCount() const { return state_->bells.load(std::memory_order_relaxed); }
