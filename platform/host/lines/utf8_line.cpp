#include "platform/host/lines/utf8_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/host/lines/backspace_line.h"

namespace {

// The door clears the screen with ESC[2J, which homes the cursor on a BBS
// terminal (ANSI.SYS) but not on a UTF-8 one (xterm, the Linux console):
// there the clear is followed by ESC[H, so the next text starts at the top
// as the door means.
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kCursorHome = "\x1b[H";

}  // namespace

Utf8Line::Utf8Line(std::unique_ptr<CallerLine> wire) : wire_(std::move(wire)) {}

Utf8Line::~Utf8Line() { Utf8Line::Close(); }

bool Utf8Line::FlushTail() {
  while (!tail_.empty()) {
    const std::size_t sent = std::min(wire_->Write(tail_.data(), tail_.size()), tail_.size());
    if (sent == 0) return false;
    tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(sent));
  }
  return true;
}

std::size_t Utf8Line::Read(std::uint8_t* data, std::size_t room) {
  FlushTail();
  std::size_t count = held_.Take(data, room);
  if (count == room) return count;
  scratch_.resize(room - count);
  const std::size_t got = std::min(wire_->Read(scratch_.data(), scratch_.size()), scratch_.size());
  if (got == 0) return count;
  decoded_.clear();
  if (Translating()) {
    // A UTF-8 terminal sends the house glyph as its UTF-8, so a bare DEL can
    // only be the Backspace key, which the door knows as BS.
    DelToBackspace(scratch_.data(), got);
    decoder_.Decode(scratch_.data(), got, decoded_);
  } else {
    // The terminal has just said it takes code page 437: the start of a
    // sequence it left unfinished was code page 437 all along.
    decoder_.Release(decoded_);
    decoded_.insert(decoded_.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(got));
  }
  // A sequence broken off can give back more bytes than the read brought
  // in; what does not fit waits for the next read.
  const std::size_t fits = std::min(decoded_.size(), room - count);
  if (fits == 0) return count;  // the start of a sequence, waiting for the rest
  std::memcpy(data + count, decoded_.data(), fits);
  held_.Add(decoded_.data() + fits, decoded_.size() - fits);
  return count + fits;
}

std::size_t Utf8Line::Write(const std::uint8_t* data, std::size_t size) {
  if (!FlushTail() || size == 0) return 0;
  if (!Translating()) {
    clearMatched_ = 0;
    return wire_->Write(data, size);
  }
  encoded_.clear();
  ends_.clear();
  matchedAfter_.clear();
  std::size_t matched = clearMatched_;
  for (std::size_t i = 0; i < size; ++i) {
    const Utf8Char& character = Cp437AsUtf8(data[i]);
    encoded_.insert(encoded_.end(), character.bytes.begin(), character.bytes.begin() + character.size);
    matched = NextClearMatch(matched, data[i]);
    if (matched == kClearScreen.size()) {
      encoded_.insert(encoded_.end(), kCursorHome.begin(), kCursorHome.end());
      matched = 0;
    }
    ends_.push_back(encoded_.size());
    matchedAfter_.push_back(static_cast<std::uint8_t>(matched));
  }
  const std::size_t sent = std::min(wire_->Write(encoded_.data(), encoded_.size()), encoded_.size());
  std::size_t taken = 0;
  std::size_t end = 0;  // where what the bytes taken so far became ends
  while (end < sent) end = ends_[taken++];
  tail_.assign(encoded_.begin() + static_cast<std::ptrdiff_t>(sent), encoded_.begin() + static_cast<std::ptrdiff_t>(end));
  // The bytes not taken come again: the match stands where the last taken
  // one left it.
  if (taken > 0) clearMatched_ = matchedAfter_[taken - 1];
  return taken;
}

std::size_t Utf8Line::NextClearMatch(std::size_t matched, std::uint8_t byte) {
  if (byte == static_cast<std::uint8_t>(kClearScreen[matched])) return matched + 1;
  // Only ESC can begin the sequence again.
  return byte == static_cast<std::uint8_t>(kClearScreen[0]) ? 1 : 0;
}

ModemInputs Utf8Line::Inputs() {
  FlushTail();
  return wire_->Inputs();
}

void Utf8Line::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  held_.AddPollFd(fds, wantRead);
  wire_->AddPollFds(fds, wantRead, wantWrite || !tail_.empty());
}

void Utf8Line::Close() {
  if (closed_) return;
  closed_ = true;
  FlushThenClose(*wire_, [this] {
    FlushTail();
    return tail_.size();
  });
}
