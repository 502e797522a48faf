#include "platform/pc/text_video_ram.h"

#include <condition_variable>
#include <memory>
#include <mutex>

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

  // Change notification. A writer notifies only while a reader waits and only
  // once per wait, so the main line's stores stay cheap; both sides use
  // sequentially consistent operations on generation/waiting/notified, so
  // either the writer sees the waiter or the waiter sees the new generation.
  std::atomic<std::uint64_t> generation{0};
  std::atomic<int> waiting{0};
  std::atomic<bool> notified{false};
  mutable std::mutex waitMutex;
  mutable std::condition_variable changed;

  explicit State(int r) : rows(r), cells(new std::atomic<std::uint16_t>[static_cast<std::size_t>(r) * kColumns]) {
    const std::uint16_t blank = static_cast<std::uint16_t>(kPowerOnAttribute << 8 | kBlank);
    for (int i = 0; i < r * kColumns; ++i) cells[i].store(blank, std::memory_order_relaxed);
  }

  void Changed() {
    generation.fetch_add(1);
    if (waiting.load() > 0 && !notified.exchange(true)) {
      std::lock_guard<std::mutex> lock(waitMutex);
      changed.notify_all();
    }
  }
};

TextVideoRam::TextVideoRam(int rows)
    : state_(new State(rows >= 1 && rows <= kMaxRows ? rows : kDefaultRows)) {}

TextVideoRam::~TextVideoRam() { delete state_; }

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

std::uint64_t TextVideoRam::Generation() const { return state_->generation.load(); }

std::uint64_t TextVideoRam::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(state_->waitMutex);
  state_->waiting.fetch_add(1);
  state_->notified.store(false);
  state_->changed.wait_for(lock, timeout, [&] { return state_->generation.load() != seen; });
  state_->waiting.fetch_sub(1);
  return state_->generation.load();
}

void TextVideoRam::RingBell() {
  state_->bells.fetch_add(1, std::memory_order_relaxed);
  state_->Changed();
}

std::uint32_t TextVideoRam::BellCount() const { return state_->bells.load(std::memory_order_relaxed); }
