#pragma once
// DOS and run-time error numbers. They are also the program's exit status
// after a failed file operation.

#include <cstdint>
#include <string_view>

enum class DosError : std::uint16_t {
  None = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  NotEnoughMemory = 8,
  InvalidAccessCode = 12,
  InvalidDrive = 15,
  DiskReadError = 30,   // host I/O failure while reading
  LockViolation = 33,   // a region another program has locked
  DiskWriteError = 29,  // host I/O failure while writing (disk full and the like)
  ShortRead = 100,      // "disk read error": fewer bytes than a record
  ShortWrite = 101,     // "disk write error": fewer bytes than asked
  FileNotAssigned = 102,
  FileNotOpen = 103,
  FileNotOpenForInput = 104,
  FileNotOpenForOutput = 105,
};

// A short text for the report, e.g. "File not found".
std::string_view DosErrorText(DosError e);
