#include "platform/pc/keyboard_buffer.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/pc/machine.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/text_video_ram.h"

namespace {
constexpr std::size_t kCapacity = 16;
// Keys the sysop's terminal delivers faster than the door reads them (a
// paste into chat) wait here and move into the BIOS buffer as it drains: on
// a PC the typist waits for the beep, a terminal cannot, and nothing typed
// may be lost. Only beyond this does the buffer beep and drop.
constexpr std::size_t kTypeAhead = 4096;
}  // namespace

struct KeyboardBuffer::State {
  mutable std::mutex mutex;
  std::array<std::uint16_t, kCapacity> words{};
  std::size_t head = 0;   // next word to hand out
  std::size_t count = 0;
  std::deque<std::uint16_t> typeAhead;
  // `count`, published for Empty: the main line asks it on every poll, and
  // an idle one should not have to take the mutex (its line is shared with
  // the terminal's thread) to learn that nothing came. Written under the
  // mutex; a key pushed after Empty read it wakes the idle wait.
  std::atomic<std::size_t> published{0};

  void Publish() { published.store(count, std::memory_order_release); }

  void Refill() {
    while (count < kCapacity && !typeAhead.empty()) {
      words[(head + count) % kCapacity] = typeAhead.front();
      typeAhead.pop_front();
      ++count;
    }
  }
};

KeyboardBuffer::KeyboardBuffer(Machine& machine) : state_(new State), machine_(machine) {}

KeyboardBuffer::~KeyboardBuffer() { delete state_; }

void KeyboardBuffer::Push(std::uint16_t keyWord) {
  bool stored = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->count < kCapacity && state_->typeAhead.empty()) {
      state_->words[(state_->head + state_->count) % kCapacity] = keyWord;
      ++state_->count;
      state_->Publish();
      stored = true;
    } else if (state_->typeAhead.size() < kTypeAhead) {
      state_->typeAhead.push_back(keyWord);
      stored = true;
    }
  }
  if (!stored) {
    machine_.Video().RingBell();  // the BIOS beeps at a full buffer
    return;
  }
  machine_.NoteActivity();
  machine_.WakeIdle();
}

void KeyboardBuffer::PushChar(std::uint8_t c) {
  Push(static_cast<std::uint16_t>(ScanCodeOfChar(c) << 8 | c));
}

void KeyboardBuffer::PushExtended(std::uint8_t scanCode) { Push(static_cast<std::uint16_t>(scanCode << 8)); }

bool KeyboardBuffer::Empty() const { return state_->published.load(std::memory_order_acquire) == 0; }

std::optional<std::uint16_t> KeyboardBuffer::Pop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->count == 0) return std::nullopt;
  const std::uint16_t word = state_->words[state_->head];
  state_->head = (state_->head + 1) % kCapacity;
  --state_->count;
  state_->Refill();
  state_->Publish();
  return word;
}

std::optional<std::uint16_t> KeyboardBuffer::Peek() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->count == 0) return std::nullopt;
  return state_->words[state_->head];
}
