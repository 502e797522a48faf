// Files of fixed-size records. Reads go through a large buffer, so a file of
// thousands of records costs a handful of host reads, and a file larger than
// one piece of the buffer is read ahead by a thread of its own while the
// program takes its records.

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_host.h"
#include "platform/startup.h"

namespace {

// The host reads a large file fastest in large pieces on page boundaries,
// both of the file and of memory: the file comes 128 KB at a time into a
// page-aligned area, and the bytes of a record that a piece cut off are put
// in the room just before the next piece's area, which continues them. A
// file read under locks or with work on its pieces reads that room too,
// from the start of the record the piece's start cuts, so that record is
// read whole under the piece's lock and through its work, and nothing is
// put in front. The program still gets one record a call.
constexpr std::uint32_t kReadPiece = 1u << 17;
constexpr std::uint32_t kPageSize = 4096;
// The piece the records come from and those read ahead of it. The reader
// keeps well ahead, so that what the main line takes has left the reader's
// core's own cache for the shared one: taking it from there costs far less.
constexpr int kPieces = 8;
// One reader copies a file out of the host's cache at about the pace the
// main line takes its records, so it seldom sleeps and the main line seldom
// has to wake it. Two readers, each twice as fast as needed, slept after
// every piece, and waking a sleeping thread cost the main line more than
// the reading saved (a fifth of the list's time at a million records).
constexpr int kReaders = 1;
static_assert(kPieces % kReaders == 0, "each reader keeps to its own pieces");
// A file whose pieces have work done on them as they are read (a user base
// parsed on its way in) keeps one reader busy for over twice as long: five
// take turns, over more pieces, so that the work keeps ahead of the main
// line. Two, three or four left the main line waiting (five were a tenth
// faster than four, on 15 cores and on 2). Readers that keep ahead would
// sleep after every piece, and the main line pays for each wake-up: one
// that catches up sleeps until two of its pieces are free, and fills both.
// Four waking at every piece were slower than three.
constexpr int kPiecesWithWork = 20;
constexpr int kReadersWithWork = 5;
constexpr int kFreeBeforeWakingWithWork = 2;
static_assert(kPiecesWithWork % kReadersWithWork == 0, "each reader keeps to its own pieces");
static_assert(kPiecesWithWork / kReadersWithWork >= 2 * kFreeBeforeWakingWithWork,
              "a waking reader fills its pieces well before the main line needs them");
// A light digest of each record (a few fields taken and put at its front)
// is shared by two readers over the usual ring, each woken for every piece:
// one alone fell behind the main line, and the room of a longer ring would
// cost more memory than a list build may take.
constexpr int kReadersWithDigest = 2;
static_assert(kPieces % kReadersWithDigest == 0, "each reader keeps to its own pieces");
// Its readers and the main line want a core each, and one more for the
// rest of the program and the host. On 2 cores the three threads took
// turns and a million Users.Cnf records took 2.2 times the I/O floor,
// against 1.3 to 1.4 read as stored with one reader.
constexpr int kCoresForDigest = kReadersWithDigest + 2;
constexpr int kMostPieces = std::max(kPieces, kPiecesWithWork);
constexpr int kMostReaders = std::max(kReaders, kReadersWithWork);

// A thread put to sleep takes tens of microseconds to wake on a virtual
// machine, and the thread that wakes it pays for much of that: the main
// line, once a piece, for a file with work. Where cores are plenty, twice
// its threads, and other programs leave three free, a thread that finds
// its piece not yet ready looks again for a while first; the piece is
// mostly ready well within it (the main line takes a piece every few
// microseconds). With no core to spare the looking would take the time
// from the thread it waits for. The user.tab list (of four readers then):
// with 11 of 15 cores busy, a ninth faster looking; with 14, two fifths
// slower. Its five readers kept to 8 cores: a ninth faster in one minute, a
// fifth slower in another; to 4, a fifth to two fifths slower.
constexpr std::chrono::microseconds kLookBeforeSleeping{30};
constexpr int kFreeCoresToLookWithWork = 3;

// Cores this program may run on.
int CoresToRunOn() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

// Those that other programs leave free: the machine's cores less the last
// minute's load average, rounded up, and no more than it may run on.
int CoresFree() {
  int free = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  double load = 0;
  if (getloadavg(&load, 1) == 1) free -= static_cast<int>(std::ceil(load));
  return std::min(free, CoresToRunOn());
}

// A loaded machine may put the thread waited for on the looking thread's
// own core: the looking then only keeps it from running, a whole look each
// piece (a million Users.Cnf records took four times as long). So a thread
// that gives way lets the core go now and then as it looks, and after a
// few looks in a row that came to nothing it sleeps at once for a while,
// twice as long each time. One such look alone is no sign of it: the main
// line that writes a block of the list makes the readers' looks run out.
// A file with a digest looks so whatever the load: its two readers, not
// looking, made the list slower than one reader had on a loaded machine.
constexpr unsigned kLooksBetweenYields = 32;
constexpr int kVainLooksBeforeSleeping = 3;
constexpr int kFewestSleepsAfterVainLooks = 16;
constexpr int kMostSleepsAfterVainLooks = 4096;

// One thread's looking: how many waits it sleeps at once, the looks in a
// row that came to nothing, and the sleeps after the next few.
struct Looking {
  int sleepsLeft = 0;
  int vainInARow = 0;
  int sleepsAfterVainLooks = kFewestSleepsAfterVainLooks;
};

// Calls `notReady` until it is false or kLookBeforeSleeping has gone; a
// thread that gives way passes its `looking`, which may say to sleep at
// once.
template <typename NotReady>
void LookAWhile(NotReady notReady, Looking* givingWay = nullptr) {
  if (!notReady()) return;
  if (givingWay != nullptr && givingWay->sleepsLeft > 0) {
    --givingWay->sleepsLeft;
    return;
  }
  const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
  for (unsigned looks = 1; notReady(); ++looks) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (looks % kLooksBetweenYields != 0) continue;
    if (std::chrono::steady_clock::now() > until) {
      if (givingWay != nullptr && ++givingWay->vainInARow >= kVainLooksBeforeSleeping) {
        givingWay->vainInARow = 0;
        givingWay->sleepsLeft = givingWay->sleepsAfterVainLooks;
        givingWay->sleepsAfterVainLooks = std::min(2 * givingWay->sleepsAfterVainLooks, kMostSleepsAfterVainLooks);
      }
      return;
    }
    if (givingWay != nullptr) sched_yield();
  }
  if (givingWay != nullptr) {
    givingWay->vainInARow = 0;
    givingWay->sleepsAfterVainLooks = kFewestSleepsAfterVainLooks;
  }
}

// How a file is read ahead: by how many readers, over a ring of how many
// pieces, how many of its pieces a waiting reader lets the main line give
// back before it wakes, and whether a thread that finds its piece not
// ready looks a while before it sleeps, giving way as it looks.
struct ReadAheadWay {
  int readerCount = kReaders;
  int pieceCount = kPieces;
  int freeBeforeWaking = 1;
  bool lookBeforeSleeping = false;
  bool giveWay = false;
};
// A file read as stored.
constexpr ReadAheadWay kStoredWay{};
// A file with a light digest of each record.
constexpr ReadAheadWay kDigestWay{kReadersWithDigest, kPieces, 1, true, true};
// A file whose records are parsed on the way in; whether it looks depends
// on the cores free when it is opened.
constexpr ReadAheadWay kParseWay{kReadersWithWork, kPiecesWithWork, kFreeBeforeWakingWithWork, false, false};

// A lone reader and the main line on one core (a machine with one core
// free, or a loaded one that puts them together) take turns: each piece
// handed over cost a switch of the core each way, and a million Users.Cnf
// records took 67 ms on one core, more than the 61 ms of the main line
// reading them itself. Where the two were last seen on the same core, each
// waits for half the ring before it is woken: 59 ms, with a third of the
// switches. On two free cores a reader that waited so made the list slower
// (46 ms against 36), so there each is woken for one piece, as before.
constexpr int kPiecesBeforeWakingSharing = kPieces / 2;

// How often the main line, waiting for a piece, looks for an ending signal.
constexpr std::chrono::milliseconds kSignalLook{20};

// The host copies a read into a page-aligned buffer noticeably faster than
// into one that starts just past an allocation header.
constexpr std::align_val_t kBufferAlignment{kPageSize};

// Room before a piece's area for the start of a cut record.
std::uint32_t HeadroomFor(std::uint16_t recordSize) {
  return (recordSize + kPageSize - 1) / kPageSize * kPageSize;
}

std::uint8_t* NewBuffer(std::uint32_t size) {
  return static_cast<std::uint8_t*>(::operator new[](size, kBufferAlignment, std::nothrow));
}

void DeleteBuffer(std::uint8_t* buffer) {
  if (buffer != nullptr) ::operator delete[](buffer, kBufferAlignment);
}

}  // namespace

// The pieces of an open file and the threads that read them ahead. A piece
// belongs to its reader while it is not `full`, and to the main line from
// the moment it is until the main line gives it back: neither touches the
// other's bytes, and the flag changes hands under the mutex.
struct RecordReadAhead {
  struct Piece {
    std::uint8_t* bytes = nullptr;  // headroom, then kReadPiece bytes of the file
    std::size_t got = 0;            // bytes from the piece's own start
    std::uint64_t from = 0;         // file offset of the first byte read into the headroom or after
    DosError error = DosError::None;
    // Changed under the mutex; looked at without it only while looking
    // before sleeping.
    std::atomic<bool> full = false;
  };

  // Reader r reads the pieces r, r + readerCount, ... of the ring,
  // whichever piece the reading starts at.
  struct Reader {
    std::thread thread;
    std::condition_variable freed;  // its next piece was given back
    int waitsFor = -1;              // under the mutex: that piece, while it waits
    Looking looking;                // its own
  };

  RecordReadAhead(DosHandle h, std::uint16_t recordSize, bool locked)
      : handle(h),
        recordSize(recordSize),
        headroom(HeadroomFor(recordSize)),
        size(headroom + kReadPiece),
        lockedReads(locked) {}
  ~RecordReadAhead() {
    Stop();
    for (Piece& p : pieces) DeleteBuffer(p.bytes);
  }

  const DosHandle handle;
  const std::uint16_t recordSize;
  const std::uint32_t headroom;
  const std::uint32_t size;  // of each piece's buffer
  const bool lockedReads;    // each piece under a shared lock of its range
  RecordPieceWork pieceWork = nullptr;  // set before any reader starts
  ReadAheadWay way = kStoredWay;         // likewise
  bool wholeRecords = false;             // likewise: each piece read from the start of the record its start cuts
  // A piece past the ring's length is never touched, and costs no memory.
  std::array<Piece, kMostPieces> pieces;

  // The main line's own.
  int current = -1;                 // the piece the records come from
  std::uint64_t currentOffset = 0;  // file offset of its first byte after the headroom
  int next = 0;                     // the piece that comes next
  std::uint64_t nextOffset = 0;     // where in the file it starts
  std::uint64_t handlePosition = 0;  // the handle's own, moved by writes only
  Looking looking;                   // while it waits for a piece
  bool noReaders = false;            // no reader thread could be started

  std::mutex mutex;
  std::condition_variable filled;  // a piece became full
  bool stopping = false;           // under the mutex
  int mainWaitsFor = -1;           // likewise: the piece the main line waits for
  bool readerEnded = false;        // likewise: a reader read its last piece
  // The cores the main line and a lone reader were last seen on.
  std::atomic<int> mainCore = -1;
  std::atomic<int> readerCore = -2;

  bool SharingACore() const {
    return way.readerCount == 1 &&
           mainCore.load(std::memory_order_relaxed) == readerCore.load(std::memory_order_relaxed);
  }
  std::array<Reader, kMostReaders> readers;

  bool Reading() const { return readers[0].thread.joinable(); }

  // Reads `piece` from `offset` on the calling thread; under locks, from
  // the start of the record that `offset` cuts (records lie from the
  // file's start).
  void ReadPiece(Piece& piece, std::uint64_t offset) {
    piece.got = 0;
    piece.from = offset;
    const std::uint32_t cut = wholeRecords ? static_cast<std::uint32_t>(offset % recordSize) : 0;
    const std::uint64_t from = offset - cut;
    const std::uint32_t count = cut + kReadPiece;
    std::uint8_t* const to = piece.bytes + headroom - cut;
    // The lock stops at the start of the record the piece's end cuts: that
    // record is the next piece's, read whole under its lock. Readers share
    // one handle, whose locks on overlapping bytes would be one lock, and
    // this piece's unlocking would take the next piece's lock off them.
    const std::uint32_t locked = count - static_cast<std::uint32_t>((offset + kReadPiece) % recordSize);
    if (lockedReads) {
      piece.error = LockRegionShared(handle, from, locked, false);
      if (piece.error != DosError::None) return;
    }
    std::size_t got = 0;
    piece.error = DosReadAt(handle, from, to, count, got);
    if (lockedReads) {
      const DosError unlocked = UnlockRegion(handle, from, locked);
      if (piece.error == DosError::None) piece.error = unlocked;
    }
    piece.got = got > cut ? got - cut : 0;
    // A file that ends inside the cut record leaves the room only partly
    // read: the main line then puts its own bytes there, as for other files.
    if (got >= cut) piece.from = from;
    if (pieceWork != nullptr && piece.error == DosError::None) pieceWork(to, got, from);
  }

  // A reader: its pieces in turn as the main line gives them back, until
  // the file ends or a read fails; then it waits to be told to stop, so
  // that it is never a thread that ended unjoined, whatever way the program
  // ends. A read past the end gives an empty piece, which the main line
  // never takes, as it stops at the short one before.
  void Run(Reader& me, int index, std::uint64_t offset) {
    bool reading = true;
    for (;;) {
      Piece& piece = pieces[static_cast<std::size_t>(index)];
      // The main line gives pieces back in turn: when the last of those
      // waited for is free, so are the ones before it.
      if (way.readerCount == 1) readerCore.store(sched_getcpu(), std::memory_order_relaxed);
      const int freeFirst = SharingACore() ? kPiecesBeforeWakingSharing : way.freeBeforeWaking;
      const int lastIndex = (index + (freeFirst - 1) * way.readerCount) % way.pieceCount;
      Piece& last = pieces[static_cast<std::size_t>(lastIndex)];
      if (reading && way.lookBeforeSleeping) {
        LookAWhile([&] { return piece.full.load() || last.full.load(); }, way.giveWay ? &me.looking : nullptr);
      }
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (!stopping && (!reading || piece.full)) {
          me.waitsFor = static_cast<int>(&last - pieces.data());
          me.freed.wait(lock, [&] { return stopping || (reading && !piece.full && !last.full); });
          me.waitsFor = -1;
        }
        if (stopping) return;
      }
      Piece read;
      read.bytes = piece.bytes;
      ReadPiece(read, offset);
      reading = read.error == DosError::None && read.got == kReadPiece;
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        piece.got = read.got;
        piece.from = read.from;
        piece.error = read.error;
        piece.full = true;
        readerEnded = readerEnded || !reading;
        wake = mainWaitsFor == index || (!reading && mainWaitsFor >= 0);
      }
      if (wake) filled.notify_one();
      offset += static_cast<std::uint64_t>(way.readerCount) * kReadPiece;
      index = (index + way.readerCount) % way.pieceCount;
    }
  }

  // Starts the readers on the pieces from the next one on. Where the
  // system gives no more threads (an address-space limit with no room for
  // another stack) the main line reads on by itself, as with one core.
  void StartReaders() {
    stopping = false;
    readerEnded = false;
    // Until a reader is seen on a core, it is taken to share the main
    // line's: the main line has nothing to do but wait for its first
    // pieces either way.
    mainCore = sched_getcpu();
    readerCore = mainCore.load();
    try {
      for (int r = 0; r < way.readerCount; ++r) {
        const int index = (next + r) % way.pieceCount;
        const std::uint64_t offset = nextOffset + std::uint64_t{kReadPiece} * static_cast<std::uint64_t>(r);
        Reader& reader = readers[static_cast<std::size_t>(index % way.readerCount)];
        reader.thread = std::thread([this, &reader, index, offset] { Run(reader, index, offset); });
      }
    } catch (const std::system_error&) {
      // Those started would leave the others' pieces unread.
      StopReaders();
      noReaders = true;
    }
  }

  // The readers stop; what they read is dropped, except the main line's
  // current piece.
  void Stop() {
    if (Reading()) StopReaders();
  }

  // Stop's work, also for only some of the readers started.
  void StopReaders() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    for (Reader& reader : readers) reader.freed.notify_one();
    for (Reader& reader : readers) {
      if (reader.thread.joinable()) reader.thread.join();
    }
    for (int i = 0; i < way.pieceCount; ++i) {
      if (i != current) pieces[static_cast<std::size_t>(i)].full = false;
    }
  }

  // The next piece, read by its reader or, with none running, here.
  Piece& TakeNext() {
    Piece& piece = pieces[static_cast<std::size_t>(next)];
    if (Reading()) {
      if (way.lookBeforeSleeping) LookAWhile([&] { return !piece.full.load(); }, way.giveWay ? &looking : nullptr);
      // The main line that has to wait on a core it shares with its reader
      // waits for half the ring at once, or for the last piece the readers
      // read.
      if (way.readerCount == 1) mainCore.store(sched_getcpu(), std::memory_order_relaxed);
      const int fullFirst = SharingACore() ? kPiecesBeforeWakingSharing : 1;
      const int wanted = (next + fullFirst - 1) % way.pieceCount;
      Piece& last = pieces[static_cast<std::size_t>(wanted)];
      const auto ready = [&] { return piece.full.load() && (last.full.load() || readerEnded); };
      std::unique_lock<std::mutex> lock(mutex);
      if (!piece.full) {
        // A reader may wait for a lock another program holds: an ending
        // signal meanwhile is taken here.
        mainWaitsFor = wanted;
        while (!filled.wait_for(lock, kSignalLook, ready)) {
          lock.unlock();
          ServicePendingSignal();
          lock.lock();
        }
        mainWaitsFor = -1;
      }
    } else {
      ReadPiece(piece, nextOffset);
      piece.full = true;
    }
    return piece;
  }

  void GiveBack(int index) {
    if (index < 0) return;
    Reader& reader = readers[static_cast<std::size_t>(index % way.readerCount)];
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      pieces[static_cast<std::size_t>(index)].full = false;
      wake = reader.waitsFor == index;
    }
    if (wake) reader.freed.notify_one();
  }

  // Where the next byte handed out lies in the file.
  std::uint64_t Position(const RecordFile& file) const {
    if (current < 0) return nextOffset;
    return currentOffset + file.bufferPos - headroom;
  }
};

namespace {

void ReleaseBuffer(RecordFile& file) {
  delete file.readAhead;
  file.readAhead = nullptr;
  file.buffer = nullptr;
  file.bufferSize = 0;
  file.bufferPos = 0;
  file.bufferEnd = 0;
}

// What is left (less than a record) is put in front of the next piece,
// which the buffer then hands out from, unless the file has ended or the
// piece was read from where it starts. `whole` tells the latter.
DosError Refill(RecordFile& file, bool* whole = nullptr) {
  RecordReadAhead* ahead = file.readAhead;
  const std::uint32_t left = file.bufferEnd - file.bufferPos;
  if (whole != nullptr) *whole = false;
  if (ahead == nullptr || left >= file.recordSize) return DosError::None;
  if (file.atEnd) return DosError::None;
  // Long file work (a user file of gigabytes) is made of many pieces: an
  // ending signal is taken at the next one.
  ServicePendingSignal();
  RecordReadAhead::Piece& piece = ahead->TakeNext();
  if (piece.error != DosError::None) {
    // Nothing of a failed piece is handed out; the readers stop there, and
    // a later call reads the piece again.
    const DosError error = piece.error;
    ahead->Stop();
    return error;
  }
  const bool readWhole = piece.from == ahead->nextOffset - left;
  if (whole != nullptr) *whole = readWhole;
  if (left > 0 && !readWhole) std::memcpy(piece.bytes + ahead->headroom - left, file.buffer + file.bufferPos, left);
  ahead->GiveBack(ahead->current);
  ahead->current = ahead->next;
  ahead->currentOffset = ahead->nextOffset;
  ahead->next = (ahead->next + 1) % ahead->way.pieceCount;
  ahead->nextOffset += piece.got;
  file.buffer = piece.bytes;
  file.bufferPos = ahead->headroom - left;
  file.bufferEnd = ahead->headroom + static_cast<std::uint32_t>(piece.got);
  if (piece.got < kReadPiece) {
    file.atEnd = true;
    return DosError::None;
  }
  // A file larger than a piece is read on ahead from here.
  if (!ahead->Reading() && !ahead->noReaders) ahead->StartReaders();
  return DosError::None;
}

// Nothing is read ahead any more and the handle's position is where the
// program believes it is: the next byte it has not been given.
DosError DropReadAhead(RecordFile& file) {
  RecordReadAhead& ahead = *file.readAhead;
  const std::uint64_t position = ahead.Position(file);
  ahead.Stop();
  for (RecordReadAhead::Piece& p : ahead.pieces) p.full = false;
  ahead.current = -1;
  ahead.next = 0;
  ahead.nextOffset = position;
  file.buffer = nullptr;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.atEnd = false;
  // A DOS seek moves at most 2 GB either way.
  constexpr std::int64_t kLongestSeek = INT32_MAX;
  while (ahead.handlePosition != position) {
    const auto distance = static_cast<std::int64_t>(position - ahead.handlePosition);
    const std::int64_t step = std::clamp(distance, -kLongestSeek, kLongestSeek);
    std::uint32_t at = 0;
    if (DosError e = DosSeek(file.handle, static_cast<std::int32_t>(step), 1, at); e != DosError::None) return e;
    ahead.handlePosition += static_cast<std::uint64_t>(step);
  }
  return DosError::None;
}

DosError Opened(RecordFile& file, DosHandle handle, bool lockedReads = false) {
  file.handle = handle;
  file.atEnd = false;
  file.buffer = nullptr;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  if (file.recordSize == 0) return DosError::None;
  // A piece the file never reaches is never touched, and costs no memory.
  auto* ahead = new (std::nothrow) RecordReadAhead(handle, file.recordSize, lockedReads);
  bool allocated = ahead != nullptr;
  if (allocated) ahead->wholeRecords = lockedReads;
  for (std::size_t i = 0; allocated && i < std::size_t{kPieces}; ++i) {
    ahead->pieces[i].bytes = NewBuffer(ahead->size);
    allocated = ahead->pieces[i].bytes != nullptr;
  }
  if (!allocated) {
    delete ahead;
    DosClose(handle);
    file.handle = kNoHandle;
    return DosError::NotEnoughMemory;
  }
  file.readAhead = ahead;
  file.bufferSize = ahead->size;
  return DosError::None;
}

// Opening a file that is already open closes it first, as the runtime does.
// The reader stops before the handle goes.
void CloseIfOpen(RecordFile& file) {
  if (file.handle == kNoHandle) return;
  ReleaseBuffer(file);
  DosClose(file.handle);
  file.handle = kNoHandle;
}

}  // namespace

RecordFile::~RecordFile() {
  delete readAhead;
  if (handle != kNoHandle) DosClose(handle);
}

void AssignRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize) {
  CloseIfOpen(file);
  ReleaseBuffer(file);
  file.name = std::string(name);
  file.recordSize = recordSize;
  file.atEnd = false;
}

DosError ResetRecordFile(RecordFile& file) {
  CloseIfOpen(file);
  DosHandle handle = kNoHandle;
  if (DosError e = DosOpen(file.name, FileMode(), handle); e != DosError::None) return e;
  // Records live on a disk: a device (/dev/zero, a terminal) has no records
  // and no end, and reading one would never finish.
  if (!DosHandleIsDiskFile(handle)) {
    DosClose(handle);
    return DosError::AccessDenied;
  }
  return Opened(file, handle);
}

DosError ResetRecordFileShared(RecordFile& file) {
  CloseIfOpen(file);
  DosHandle handle = kNoHandle;
  if (DosError e = DosOpen(file.name, kReadDenyNone, handle); e != DosError::None) return e;
  if (!DosHandleIsDiskFile(handle)) {
    DosClose(handle);
    return DosError::AccessDenied;
  }
  return Opened(file, handle, true);
}

bool SetRecordPieceWork(RecordFile& file, RecordPieceWork work, RecordPieceWorkLoad load) {
  if (file.readAhead == nullptr) return false;
  RecordReadAhead& ahead = *file.readAhead;
  if (load == RecordPieceWorkLoad::Digest && CoresToRunOn() < kCoresForDigest) work = nullptr;
  ahead.pieceWork = work;
  ahead.wholeRecords = ahead.lockedReads || work != nullptr;
  ahead.way = kStoredWay;
  if (work == nullptr) return false;
  if (load == RecordPieceWorkLoad::Digest) {
    ahead.way = kDigestWay;
    return true;
  }
  // The longer ring is only for such a file; without the room for it the
  // work is done by the one reader, only more slowly.
  for (std::size_t i = kPieces; i < std::size_t{kPiecesWithWork}; ++i) {
    if (ahead.pieces[i].bytes == nullptr) ahead.pieces[i].bytes = NewBuffer(ahead.size);
    if (ahead.pieces[i].bytes == nullptr) return true;
  }
  ahead.way = kParseWay;
  ahead.way.lookBeforeSleeping =
      CoresToRunOn() >= 2 * (kReadersWithWork + 1) && CoresFree() >= kFreeCoresToLookWithWork;
  return true;
}

DosError RewriteRecordFile(RecordFile& file) {
  CloseIfOpen(file);
  DosHandle handle = kNoHandle;
  if (DosError e = DosCreate(file.name, handle); e != DosError::None) return e;
  return Opened(file, handle);
}

bool RecordFileEof(RecordFile& file, DosError* error) {
  if (error) *error = DosError::None;
  if (file.handle == kNoHandle) {
    if (error) *error = DosError::FileNotOpen;
    return true;
  }
  if (file.bufferPos < file.bufferEnd) return false;
  if (DosError e = Refill(file); e != DosError::None) {
    if (error) *error = e;
    return true;
  }
  return file.bufferPos == file.bufferEnd;
}

DosError ContinueRecordBuffer(RecordFile& file, bool& inPlace) {
  inPlace = false;
  if (file.handle == kNoHandle || file.readAhead == nullptr || !file.readAhead->wholeRecords) return DosError::None;
  bool whole = false;
  const DosError e = Refill(file, &whole);
  inPlace = e == DosError::None && whole && file.bufferEnd - file.bufferPos >= file.recordSize;
  return e;
}

DosError ReadRecord(RecordFile& file, void* record) {
  if (file.handle == kNoHandle) return DosError::FileNotOpen;
  if (file.recordSize == 0) return DosError::None;
  if (file.bufferEnd - file.bufferPos < file.recordSize) {
    if (DosError e = Refill(file); e != DosError::None) return e;
  }
  std::uint32_t left = file.bufferEnd - file.bufferPos;
  if (left < file.recordSize) {
    // The tail is shorter than a record: it is handed over as far as it goes
    // and the read fails, which is what a short DOS read gives.
    if (left > 0) std::memcpy(record, file.buffer + file.bufferPos, left);
    file.bufferPos = file.bufferEnd;
    return DosError::ShortRead;
  }
  std::memcpy(record, file.buffer + file.bufferPos, file.recordSize);
  file.bufferPos += file.recordSize;
  return DosError::None;
}

DosError WriteRecord(RecordFile& file, const void* record) {
  if (file.handle == kNoHandle) return DosError::FileNotOpen;
  if (file.recordSize == 0) return DosError::None;
  if (DosError e = DropReadAhead(file); e != DosError::None) return e;
  std::uint16_t written = 0;
  const DosError e = DosWrite(file.handle, record, file.recordSize, written);
  file.readAhead->nextOffset += written;
  file.readAhead->handlePosition += written;
  if (e != DosError::None) return e;
  return written == file.recordSize ? DosError::None : DosError::ShortWrite;
}

DosError CloseRecordFile(RecordFile& file) {
  if (file.handle == kNoHandle) return DosError::FileNotOpen;
  ReleaseBuffer(file);
  DosError result = DosClose(file.handle);
  file.handle = kNoHandle;
  file.atEnd = false;
  return result;
}
