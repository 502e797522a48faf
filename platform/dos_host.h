#pragma once
// What the DOS file services share among themselves: host errno values as
// DOS errors and the read-only attribute. Not part of the face.

#include <cstddef>
#include <cstdint>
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

// The host path of a DOS name, with the DOS errors of a bad one.
DosError MapDosName(std::string_view name, std::string& hostPath);

// The handle table, for the calls that keep files of their own: a disk file
// opened for reading and writing given a handle (the descriptor is closed
// again when the table is full), the descriptor behind a handle (-1 when
// not open), and a handle given up, its descriptor handed back unclosed.
DosError InstallHostFile(int fd, DosHandle& handle);
int HostDescriptor(DosHandle handle);
bool ReleaseHostFile(DosHandle handle, int& fd);

// Files written anew beside the one they replace (DosCreateReplacement):
// the close of one puts it in place; an end of the run with one still open
// deletes it, so the old file stays.
bool IsReplacement(DosHandle handle);
DosError PutReplacementInPlace(DosHandle handle);
void DiscardPendingReplacements();

// The runtime's own read of a disk file into a buffer of its own (the
// read-ahead of a file of records): `count` bytes from `offset`, fewer only
// where the file ends, without the 64 KB limit of a DOS call and without
// moving the handle's position. It takes no signal and never waits on a
// device (a device gives AccessDenied), so any thread may call it while the
// handle stays open.
DosError DosReadAt(DosHandle handle, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got);

// The runtime's own write of a buffer of its own (a text file's large
// blocks): `count` bytes at the handle's position, which moves past them,
// without the 64 KB limit of a DOS call. Errors as DosWrite gives them, with
// `written` telling how much went; a count of 0 writes nothing (it does not
// cut the file as the DOS call does).
DosError DosWriteAll(DosHandle handle, const void* buffer, std::size_t count, std::size_t& written);

// The record lock of DosLockRegion (shared on a handle opened for reading)
// and its release, over any range of a large file, for the runtime's own
// reads: a read-ahead thread passes `servicesSignals` false, as only the
// main line may end the run.
DosError LockRegionShared(DosHandle handle, std::uint64_t offset, std::uint64_t length, bool servicesSignals);
DosError UnlockRegion(DosHandle handle, std::uint64_t offset, std::uint64_t length);
