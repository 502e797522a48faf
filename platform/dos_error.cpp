// The meanings the run-time error report gives for each error number.

#include "platform/dos_error.h"

// Turns an error number into the words RunTimeError prints after it, so FileNotFound gives
// "Runtime error 2: File not found". Each text is a string literal, so the returned view stays
// valid after the call.
std::string_view DosErrorText(DosError e) {
  switch (e) {
    case DosError::None: return "No error";
    case DosError::InvalidFunction: return "Invalid function number";
    case DosError::FileNotFound: return "File not found";
    case DosError::PathNotFound: return "Path not found";
    case DosError::TooManyOpenFiles: return "Too many open files";
    case DosError::AccessDenied: return "File access denied";
    case DosError::InvalidHandle: return "Invalid file handle";
    case DosError::NotEnoughMemory: return "Not enough memory";
    case DosError::InvalidAccessCode: return "Invalid file access code";
    case DosError::InvalidDrive: return "Invalid drive number";
    // The wording crosses the enumerator names: DiskWriteError (29) reads "Write fault", while
    // "Disk write error" belongs to ShortWrite (101).
    case DosError::DiskWriteError: return "Write fault";
    case DosError::DiskReadError: return "Read fault";
    case DosError::LockViolation: return "Lock violation";
    case DosError::ShortRead: return "Disk read error";
    case DosError::ShortWrite: return "Disk write error";
    case DosError::FileNotAssigned: return "File not assigned";
    case DosError::FileNotOpen: return "File not open";
    case DosError::FileNotOpenForInput: return "File not open for input";
    case DosError::FileNotOpenForOutput: return "File not open for output";
  }
  // Reached by a value with no enumerator, such as 7, which the enum's fixed 16-bit type can still
  // hold.
  return "Unknown error";
}
