#pragma once
// The door's own text-file driver: device-level operations that open with
// the process-wide file-open mode, so a display file stays shareable.

#include <string_view>

#include "platform/dos.h"

// Refuses a name over 255 characters with FileNotAssigned (nothing bound).
DosError AssignSharedText(TextFile& file, std::string_view name);
DosError SharedOpen(TextFile& file);
DosError SharedRead(TextFile& file);
DosError SharedWrite(TextFile& file);
DosError SharedAppendSeek(TextFile& file);
DosError SharedFlush(TextFile& file);
DosError SharedClose(TextFile& file);
