#pragma once
// What the DOS file services share among themselves: host errno values as
// DOS errors and the read-only attribute. Not part of the face.

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/dos_error.h"

// What a failed host call was doing; the same errno means a different DOS
// error on a read than on a write.
enum class HostIoKind { Open, Read, Write, Other };

// The DOS error for a host errno. An ENOENT is "file not found" only when the
// directory that should hold `hostPath` exists, else "path not found".
DosError DosErrorFromErrno(int error, HostIoKind kind, const std::string& hostPath = {});

// DOS keeps a read-only attribute; here it is a file with no write
// permission bit at all, tested by us so that it holds for root too.
bool HostFileIsReadOnly(const std::string& hostPath);

// False for a device and for a handle that is not open.
bool DosHandleIsDiskFile(DosHandle handle);
