#pragma once
// Records of a file of records taken where they lie in its read buffer,
// for the readers of user bases, which take every record once.

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

// A record taken in place lies in a piece the read-ahead thread has just
// filled, out of this core's caches: taken cold, every record stalls the
// loop. The field bytes of the record this many ahead are asked for as each
// record is taken, so that they have arrived when it is reached.
inline constexpr std::uint32_t kPrefetchRecords = 16;
inline constexpr std::size_t kCacheLine = 64;

// Every cache line from byte First to byte Last of a record.
template <std::size_t First, std::size_t Last>
inline void PrefetchBytes(const std::uint8_t* record) {
  static_assert(First <= Last);
  for (std::size_t at = First; at < Last; at += kCacheLine) __builtin_prefetch(record + at);
  __builtin_prefetch(record + Last);
}

// The next record where it lies in the file's read buffer, or, when the
// buffer holds less than a whole record, read into `copy` the ordinary way
// (which refills the buffer, or fails on a partial last record), unless the
// file's next piece starts with the record whole. Either way
// the same bytes in the same order; most records are never copied.
// `prefetch` asks for the field bytes of the record it is given.
template <typename Prefetch>
inline const std::uint8_t* NextRecord(RecordFile& file, std::uint8_t* copy, Prefetch prefetch) {
  bool inPlace = file.buffer != nullptr && file.bufferEnd - file.bufferPos >= file.recordSize;
  if (!inPlace) IoCheck(ContinueRecordBuffer(file, inPlace), "read", file.name);
  if (inPlace) {
    const std::uint8_t* record = file.buffer + file.bufferPos;
    file.bufferPos += file.recordSize;
    // Only bytes already handed to the main line: the rest of the buffer
    // may still be the reader's.
    if (file.bufferEnd - file.bufferPos >= kPrefetchRecords * file.recordSize) {
      prefetch(record + kPrefetchRecords * file.recordSize);
    }
    return record;
  }
  IoCheck(ReadRecord(file, copy), "read", file.name);
  return copy;
}

