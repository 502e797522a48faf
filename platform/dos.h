#pragma once
// DOS services as the system sees them: arguments, environment, files with
// DOS error codes, the exit chain and the run-time error report.
//
// Paths are DOS paths: "C:\BBS\\CONFIG.1" maps through DOOR_DRIVE_C, a path
// beginning with '/' is a host path, '\' and '/' separate, doubled
// separators are one, and each component is matched without regard to case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/short_string.h"

// ---- arguments and environment -------------------------------------------

// Called once by main(); ParamCount/ParamStr read what it stored.
void SetProgramArguments(int argc, char** argv);
int ParamCount();
ShortString ParamStr(int index);  // 1-based; index beyond ParamCount gives ""
ShortString GetEnv(std::string_view name);  // "" when unset

// ---- paths ------------------------------------------------------------------

// The host path a DOS path names. Components that exist are found without
// regard to case; the rest are taken as written. `error` is set to
// PathNotFound for an unmapped drive letter.
std::string MapDosPath(std::string_view dosPath, DosError* error = nullptr);

// ---- DOS handle calls (INT 21h functions 3Ch-42h) -------------------------

// The process-wide file-open mode byte: access in bits 0-2 (0 read, 1 write,
// 2 read/write), sharing in bits 4-6. Default 2.
std::uint8_t FileMode();
void SetFileMode(std::uint8_t mode);

using DosHandle = std::uint16_t;
constexpr DosHandle kNoHandle = 0xFFFF;
// The access code for reading a file that another program has open for
// writing: read access, deny none.
constexpr std::uint8_t kReadDenyNone = 0x40;

// Opens and creates take disk files and devices; a FIFO or a socket, which
// DOS has no notion of, is refused with AccessDenied before anything is read.
// Reads and writes are where a pending ending signal ends the run, and a
// device's read or write that waits gives way to one.
//
// DOS knows no symbolic links, so by default one is followed. A file kept
// in a directory others may write must not be reached through a link they
// planted at its name (the directories on the way are followed either way):
enum class FileLinks : std::uint8_t {
  Follow,
  Refuse,   // a link at the name is refused with AccessDenied
  Replace,  // creates only: what is at the name (a link, a file) is removed
            // and the file made anew, exclusively; a read-only file is
            // still refused
};
DosError DosOpen(std::string_view name, std::uint8_t accessMode, DosHandle& handle,
                 FileLinks links = FileLinks::Follow);  // 3Dh
DosError DosCreate(std::string_view name, DosHandle& handle,
                   FileLinks links = FileLinks::Follow);  // 3Ch, truncates
DosError DosRead(DosHandle handle, void* buffer, std::uint16_t count, std::uint16_t& got);          // 3Fh
// A count of 0 truncates the file at the current position, as DOS does.
DosError DosWrite(DosHandle handle, const void* buffer, std::uint16_t count, std::uint16_t& written);  // 40h
// whence: 0 from start, 1 from current, 2 from end. `position` gets the new offset.
DosError DosSeek(DosHandle handle, std::int32_t offset, std::uint8_t whence, std::uint32_t& position);  // 42h
// The close of a replacement puts it in place (see DosCreateReplacement);
// when that fails the old file stays and the new one is gone.
DosError DosClose(DosHandle handle);  // 3Eh
DosError DosDelete(std::string_view name);  // 41h

// Record locks (5Ch). A handle opened for reading takes a shared lock that
// keeps writers out but lets other readers in; one opened for writing takes
// an exclusive lock, as DOS does for every lock. A region held by another
// program is asked for again for a little while (DOS's sharing retry),
// ending signals taken meanwhile, then refused with LockViolation. The locks
// are those a host program that shares the file takes for its own records.
DosError DosLockRegion(DosHandle handle, std::uint32_t offset, std::uint32_t length);
DosError DosUnlockRegion(DosHandle handle, std::uint32_t offset, std::uint32_t length);

// True when a regular file (not a directory) of that name exists.
bool DosFileExists(std::string_view name);
// True when the name itself is a symbolic link (wherever it points).
bool DosIsLink(std::string_view name);

// ---- files written anew in one step ------------------------------------------

// A file that others read must never be found half written, however the
// run ends (a kill, a full disk, a power cut). The new bytes go to a file of
// their own in the same directory; the close flushes it to the disk and
// renames it over the old one, under the name and case the old one was
// found by, so whoever opens the name gets the old file or the whole new
// one. A read-only file is refused (AccessDenied) as DosCreate refuses it.
// A device in the name's place, and a file the program may write but not
// replace (a directory it cannot write, an owner it cannot give a new
// file), are written in place, as DosCreate would.
DosError DosCreateReplacement(std::string_view name, DosHandle& handle);
// Gives up a replacement: its file is deleted and the old one stays as it
// was. For a failed write; an end of the run with one open does the same.
void DosDiscardReplacement(DosHandle handle);

// ---- fixed-record files ("file of record") ----------------------------------

// Reads go through a buffer of many records, so there is no system call per
// record; a large file is read ahead while its records are taken.
struct RecordReadAhead;
struct RecordFile {
  DosHandle handle = kNoHandle;
  std::uint16_t recordSize = 0;
  std::string name;
  // read buffer: [bufferPos, bufferEnd) holds bytes not yet handed out
  std::uint8_t* buffer = nullptr;
  std::uint32_t bufferPos = 0;
  std::uint32_t bufferEnd = 0;
  std::uint32_t bufferSize = 0;
  bool atEnd = false;  // the host file gave no more bytes
  RecordReadAhead* readAhead = nullptr;  // the buffer's pieces, while open
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;  // owns its handle and buffer
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();
};

void AssignRecordFile(RecordFile& file, std::string_view name, std::uint16_t recordSize);
// Opens an existing file with FileMode(); a device is refused with
// AccessDenied, as records live on a disk.
DosError ResetRecordFile(RecordFile& file);
// Opens an existing file for reading only, shared with a host program that
// rewrites its records while it runs under locks of their ranges: each
// piece the buffer is filled with is read under a shared lock of its range
// (as DosLockRegion takes it) and let go at once. A range that stays locked
// fails the read with LockViolation.
DosError ResetRecordFileShared(RecordFile& file);
// Work done on each piece of the file as it is read, on the thread that
// read it, before any of its bytes are handed out: `bytes` are the piece's
// `count` bytes from file offset `offset`, the buffer's own, which the work
// may rewrite (a record cut by the piece's end is handed out from the next
// piece, which starts with it whole). Set after the open, before the first
// read. Such a file, like one read under locks, has each piece read from
// the start of the record its start cuts, so every record handed out in
// place has been through the work whole.
using RecordPieceWork = void (*)(std::uint8_t* bytes, std::size_t count, std::uint64_t offset);
// How dear the work is, which sets how many threads share it: a parse of
// every record (Parse) or a few fields taken and put in front (Digest).
// True when the work will be done; false when it is not taken: a file read
// without the read-ahead, or a digest where the cores are too few for its
// readers beside the main line (it then cost twice the reading's time), so
// the caller reads its fields as they are stored.
enum class RecordPieceWorkLoad : std::uint8_t { Parse, Digest };
bool SetRecordPieceWork(RecordFile& file, RecordPieceWork work,
                        RecordPieceWorkLoad load = RecordPieceWorkLoad::Parse);
DosError RewriteRecordFile(RecordFile& file);  // creates or truncates
// True when no further byte can be read. A partial record left at the end
// is not the end: reading it gives ShortRead.
bool RecordFileEof(RecordFile& file, DosError* error = nullptr);
DosError ReadRecord(RecordFile& file, void* record);         // ShortRead (100) on a partial record
// For a caller that takes records where they lie in the buffer, once the
// buffer holds less than a record: a file read under locks or with piece
// work moves on to its next piece, and `inPlace` tells that the buffer then
// starts with a record that piece read whole (under its lock, through its
// work). Otherwise nothing is done and the record is for ReadRecord to give.
DosError ContinueRecordBuffer(RecordFile& file, bool& inPlace);
DosError WriteRecord(RecordFile& file, const void* record);  // ShortWrite (101) when not all went
DosError CloseRecordFile(RecordFile& file);

// ---- buffered text files --------------------------------------------------

// Device-level functions can be replaced (the door's shared driver does so);
// everything above them (lines, end of file, the buffer) is done here.
enum class TextMode : std::uint8_t { Closed, Input, Output, AppendPending };

struct TextFile;
using TextFunction = DosError (*)(TextFile& file);

struct TextFile {
  DosHandle handle = kNoHandle;
  TextMode mode = TextMode::Closed;
  std::uint16_t bufferSize = 128;
  std::uint16_t bufferPos = 0;  // input: next byte to read; output: bytes waiting
  std::uint16_t bufferEnd = 0;  // input: valid bytes in the buffer
  std::uint8_t* buffer = nullptr;
  std::uint8_t ownBuffer[128] = {};
  TextFunction openFunction = nullptr;
  TextFunction inOutFunction = nullptr;  // fill (input) or write out (output) the buffer
  TextFunction flushFunction = nullptr;
  TextFunction closeFunction = nullptr;
  FileLinks links = FileLinks::Follow;  // how the opens treat a link at the name
  char name[256] = {};  // a whole string's 255 characters and the 0 byte DOS wants
};

// The platform's ordinary binding: device functions on the DOS calls above.
// Returns FileNotAssigned (and binds nothing) for a name over 255 characters.
DosError AssignText(TextFile& file, std::string_view name, FileLinks links = FileLinks::Follow);
void SetTextBuffer(TextFile& file, std::uint8_t* buffer, std::uint16_t size);
DosError ResetText(TextFile& file);    // open for reading
DosError RewriteText(TextFile& file);  // create or truncate for writing
DosError AppendText(TextFile& file);   // open for appending
// Reads one line: CR ends it, one LF right after a CR is skipped, any other LF
// is text, byte 26 ends the file, a line is cut at 255 characters and the
// rest of it skipped.
DosError ReadLine(TextFile& file, ShortString& line);
// End of file: no byte left before the end or a byte 26.
bool TextEof(TextFile& file, DosError* error = nullptr);
DosError WriteText(TextFile& file, std::string_view text);
DosError WriteTextLine(TextFile& file, std::string_view text);  // text + CR LF
// Writes what waits in the buffer and then `text` itself in one host write,
// however long: for text far larger than a buffer. A file whose device
// functions are replaced (the door's shared driver) takes it through the
// buffer as WriteText does.
DosError WriteTextBlock(TextFile& file, std::string_view text);
DosError FlushText(TextFile& file);
DosError CloseText(TextFile& file);  // writes out waiting output, then closes

// ---- exit chain, Halt, run-time errors ------------------------------------

// The exit chain: each module saves the current link and puts its own in
// front; Halt calls the current link until none is left, so the newest runs
// first. A link that wants the previous one to run next restores it.
using ExitProcedure = void (*)();
ExitProcedure ExitProc();
void SetExitProc(ExitProcedure procedure);

// The status the program ends with, as last given to Halt (0 until then);
// exit links may read it.
std::uint16_t ExitCode();

// Runs the exit chain, shuts the machine down (threads, backends, the sysop
// terminal) and ends the process with `code`.
[[noreturn]] void Halt(std::uint16_t code);

// Runs the exit chain without ending the process (the signal path and a
// return from main end this way). A link runs at most once per end.
void RunExitChain();

// The run-time error report: "Runtime error <n>: <meaning>" and a second
// line "while <what> <file>" (what: the operation, "read" or "reading"), on
// the local screen, and on standard error while there is no terminal; then
// Halt(n).
[[noreturn]] void RunTimeError(DosError error, std::string_view what, std::string_view file);

// A message the local screen shows (a start-up failure, the run-time error
// report) that must reach a sysop who has no terminal to see the screen on,
// as when a BBS starts the door with its output redirected: with no
// terminal it also goes to standard error, as a line, in the locale's
// characters, unless standard error is the caller's line (stdio), where
// nothing of the sysop's may go.
void ReportWithoutTerminal(std::string_view text);

// The I/O check after every file operation.
inline void IoCheck(DosError error, std::string_view what, std::string_view file) {
  if (error != DosError::None) RunTimeError(error, what, file);
}

// Tests end Halt here instead of ending the process (the hook must not
// return; it typically throws). nullptr restores the real end.
using HaltHook = void (*)(std::uint16_t code);
void SetHaltHook(HaltHook hook);

// ---- memory ---------------------------------------------------------------

// Free heap in bytes, a real measure of the memory the program could still get.
std::uint32_t FreeHeapBytes();
