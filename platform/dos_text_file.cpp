// Buffered text files: lines, end of file and the buffer are kept here; the
// device-level functions below them are replaceable, and AssignText
// installs the ordinary ones on the DOS handle calls.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kEndOfFileMark = 26;  // Ctrl-Z: nothing after it is text
constexpr std::size_t kMaxNameLength = sizeof(TextFile::name) - 1;
// An append looks for the end-of-file mark in this many bytes at the end.
constexpr std::uint16_t kAppendScanBytes = 128;

namespace access {
constexpr std::uint8_t Read = 0;
constexpr std::uint8_t ReadWrite = 2;
}  // namespace access

void ResetBuffer(TextFile& file) {
  file.bufferPos = 0;
  file.bufferEnd = 0;
}

DosError DosTextRead(TextFile& file) {
  std::uint16_t got = 0;
  if (DosError e = DosRead(file.handle, file.buffer, file.bufferSize, got); e != DosError::None) return e;
  file.bufferPos = 0;
  file.bufferEnd = got;
  return DosError::None;
}

DosError DosTextWrite(TextFile& file) {
  // Nothing waiting must not reach DosWrite: a count of 0 would truncate.
  if (file.bufferPos == 0) return DosError::None;
  std::uint16_t written = 0;
  DosError e = DosWrite(file.handle, file.buffer, file.bufferPos, written);
  if (e == DosError::None && written != file.bufferPos) e = DosError::ShortWrite;
  if (e != DosError::None) return e;
  ResetBuffer(file);
  return DosError::None;
}

// Output reaches a disk file when the buffer is full and at the close; a
// device that wants every write at once installs a flush of its own.
DosError DosTextFlush(TextFile&) { return DosError::None; }

DosError DosTextClose(TextFile& file) {
  if (DosError e = DosClose(file.handle); e != DosError::None) return e;
  file.handle = kNoHandle;
  ResetBuffer(file);
  file.mode = TextMode::Closed;
  return DosError::None;
}

// Puts the file position at the end, or on the last end-of-file mark in the
// last 128 bytes and cuts the file there, so appended text replaces the mark.
DosError DosTextAppendSeek(TextFile& file) {
  std::uint32_t size = 0;
  if (DosError e = DosSeek(file.handle, 0, 2, size); e != DosError::None) return e;
  std::uint32_t from = size > kAppendScanBytes ? size - kAppendScanBytes : 0;
  std::uint32_t position = 0;
  if (DosError e = DosSeek(file.handle, static_cast<std::int32_t>(from), 0, position); e != DosError::None) return e;
  std::array<std::uint8_t, kAppendScanBytes> tail{};
  std::uint16_t got = 0;
  if (DosError e = DosRead(file.handle, tail.data(), kAppendScanBytes, got); e != DosError::None) return e;
  for (std::uint16_t k = got; k > 0; --k) {
    if (tail[k - 1] != kEndOfFileMark) continue;
    if (DosError e = DosSeek(file.handle, static_cast<std::int32_t>(from + k - 1), 0, position); e != DosError::None) {
      return e;
    }
    std::uint16_t written = 0;
    return DosWrite(file.handle, nullptr, 0, written);
  }
  return DosError::None;
}

DosError DosTextOpen(TextFile& file) {
  DosHandle handle = kNoHandle;
  DosError e = DosError::None;
  switch (file.mode) {
    case TextMode::Input:
      e = DosOpen(file.name, access::Read, handle, file.links);
      break;
    case TextMode::Output:
      e = DosCreate(file.name, handle, file.links);
      break;
    case TextMode::AppendPending:
      // Read access too: the end-of-file mark is looked for before writing.
      e = DosOpen(file.name, access::ReadWrite, handle, file.links);
      if (e == DosError::FileNotFound) {
        file.mode = TextMode::Output;
        e = DosCreate(file.name, handle, file.links);
      }
      break;
    case TextMode::Closed:
      return DosError::FileNotOpen;
  }
  if (e != DosError::None) return e;
  file.handle = handle;
  file.closeFunction = DosTextClose;
  if (file.mode == TextMode::AppendPending) {
    if (DosError seek = DosTextAppendSeek(file); seek != DosError::None) {
      DosClose(file.handle);
      file.handle = kNoHandle;
      return seek;
    }
    file.mode = TextMode::Output;
  }
  ResetBuffer(file);
  file.inOutFunction = file.mode == TextMode::Input ? DosTextRead : DosTextWrite;
  file.flushFunction = DosTextFlush;
  return DosError::None;
}

DosError Open(TextFile& file, TextMode mode) {
  if (file.openFunction == nullptr) return DosError::FileNotAssigned;
  if (file.mode != TextMode::Closed) {
    // Opening an open file closes it first, as the runtime does.
    if (DosError e = CloseText(file); e != DosError::None) return e;
  }
  file.mode = mode;
  ResetBuffer(file);
  DosError e = file.openFunction(file);
  if (e != DosError::None) file.mode = TextMode::Closed;
  return e;
}

DosError CheckInput(const TextFile& file) {
  if (file.mode == TextMode::Input) return DosError::None;
  return file.mode == TextMode::Closed ? DosError::FileNotOpen : DosError::FileNotOpenForInput;
}

DosError CheckOutput(const TextFile& file) {
  if (file.mode == TextMode::Output) return file.inOutFunction ? DosError::None : DosError::FileNotOpen;
  return file.mode == TextMode::Closed ? DosError::FileNotOpen : DosError::FileNotOpenForOutput;
}

// Makes sure a byte is waiting unless the file has ended; `ended` says which.
DosError Fill(TextFile& file, bool& ended) {
  ended = false;
  if (file.bufferPos < file.bufferEnd) return DosError::None;
  if (file.inOutFunction == nullptr) return DosError::FileNotOpen;
  if (DosError e = file.inOutFunction(file); e != DosError::None) return e;
  ended = file.bufferPos >= file.bufferEnd;
  return DosError::None;
}

// Copies text into the buffer, writing the buffer out whenever it is full.
DosError Put(TextFile& file, std::string_view text) {
  if (DosError e = CheckOutput(file); e != DosError::None) return e;
  while (!text.empty()) {
    if (file.bufferPos >= file.bufferSize) {
      if (DosError e = file.inOutFunction(file); e != DosError::None) return e;
      // A device function that leaves the buffer full would loop here forever.
      if (file.bufferPos >= file.bufferSize) return DosError::ShortWrite;
    }
    std::size_t n = std::min<std::size_t>(text.size(), file.bufferSize - file.bufferPos);
    std::memcpy(file.buffer + file.bufferPos, text.data(), n);
    file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + n);
    text.remove_prefix(n);
  }
  return DosError::None;
}

}  // namespace

DosError AssignText(TextFile& file, std::string_view name, FileLinks links) {
  if (name.size() > kMaxNameLength) return DosError::FileNotAssigned;
  file.links = links;
  file.handle = kNoHandle;
  file.mode = TextMode::Closed;
  file.buffer = file.ownBuffer;
  file.bufferSize = sizeof(file.ownBuffer);
  ResetBuffer(file);
  file.openFunction = DosTextOpen;
  file.inOutFunction = nullptr;
  file.flushFunction = nullptr;
  file.closeFunction = nullptr;
  std::memset(file.name, 0, sizeof(file.name));
  std::memcpy(file.name, name.data(), name.size());
  return DosError::None;
}

void SetTextBuffer(TextFile& file, std::uint8_t* buffer, std::uint16_t size) {
  if (buffer == nullptr || size == 0) {
    file.buffer = file.ownBuffer;
    file.bufferSize = sizeof(file.ownBuffer);
  } else {
    file.buffer = buffer;
    file.bufferSize = size;
  }
  ResetBuffer(file);
}

DosError ResetText(TextFile& file) { return Open(file, TextMode::Input); }
DosError RewriteText(TextFile& file) { return Open(file, TextMode::Output); }
DosError AppendText(TextFile& file) { return Open(file, TextMode::AppendPending); }

DosError ReadLine(TextFile& file, ShortString& line) {
  line.Clear();
  if (DosError e = CheckInput(file); e != DosError::None) return e;
  bool ended = false;
  // What the buffer holds, a run at a time: the text up to the line's CR
  // (or the buffer's end, when the line goes on in the next fill), cut at
  // an end-of-file mark before it.
  for (;;) {
    if (DosError e = Fill(file, ended); e != DosError::None) return e;
    if (ended) return DosError::None;
    const std::uint8_t* const run = file.buffer + file.bufferPos;
    const std::size_t held = file.bufferEnd - file.bufferPos;
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(run, kCr, held));
    const std::size_t upTo = cr != nullptr ? static_cast<std::size_t>(cr - run) : held;
    const auto* mark = static_cast<const std::uint8_t*>(std::memchr(run, kEndOfFileMark, upTo));
    const std::size_t text = mark != nullptr ? static_cast<std::size_t>(mark - run) : upTo;
    // Past 255 characters the rest of the line is read and dropped.
    line.Append(std::string_view(reinterpret_cast<const char*>(run), text));
    file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + text);
    // The mark stays unread, so every later read ends on it too.
    if (mark != nullptr) return DosError::None;
    if (cr != nullptr) {
      ++file.bufferPos;
      break;
    }
  }
  if (DosError e = Fill(file, ended); e != DosError::None) return e;
  if (!ended && file.buffer[file.bufferPos] == kLf) ++file.bufferPos;
  return DosError::None;
}

bool TextEof(TextFile& file, DosError* error) {
  if (error) *error = DosError::None;
  if (DosError e = CheckInput(file); e != DosError::None) {
    if (error) *error = e;
    return true;
  }
  bool ended = false;
  if (DosError e = Fill(file, ended); e != DosError::None) {
    if (error) *error = e;
    return true;
  }
  return ended || file.buffer[file.bufferPos] == kEndOfFileMark;
}

DosError WriteText(TextFile& file, std::string_view text) {
  if (DosError e = Put(file, text); e != DosError::None) return e;
  return file.flushFunction ? file.flushFunction(file) : DosError::None;
}

DosError WriteTextLine(TextFile& file, std::string_view text) {
  if (DosError e = Put(file, text); e != DosError::None) return e;
  if (DosError e = Put(file, "\r\n"); e != DosError::None) return e;
  return file.flushFunction ? file.flushFunction(file) : DosError::None;
}

DosError WriteTextBlock(TextFile& file, std::string_view text) {
  if (DosError e = CheckOutput(file); e != DosError::None) return e;
  if (file.inOutFunction != DosTextWrite) return WriteText(file, text);
  if (DosError e = DosTextWrite(file); e != DosError::None) return e;
  if (!text.empty()) {
    std::size_t written = 0;
    DosError e = DosWriteAll(file.handle, text.data(), text.size(), written);
    if (e == DosError::None && written != text.size()) e = DosError::ShortWrite;
    if (e != DosError::None) return e;
  }
  return file.flushFunction ? file.flushFunction(file) : DosError::None;
}

DosError FlushText(TextFile& file) {
  if (DosError e = CheckOutput(file); e != DosError::None) return e;
  if (file.bufferPos > 0) {
    if (DosError e = file.inOutFunction(file); e != DosError::None) return e;
  }
  return file.flushFunction ? file.flushFunction(file) : DosError::None;
}

DosError CloseText(TextFile& file) {
  if (file.mode == TextMode::Closed) return DosError::FileNotOpen;
  DosError result = DosError::None;
  if (file.mode == TextMode::Output && file.bufferPos > 0) result = file.inOutFunction(file);
  // The handle is given back even when the last output could not be written.
  DosError closed = file.closeFunction ? file.closeFunction(file) : DosError::None;
  if (closed == DosError::None) {
    file.mode = TextMode::Closed;
    ResetBuffer(file);
  }
  return result != DosError::None ? result : closed;
}
