/*
 * Helpers for fuzz targets, built around one lazily made scratch directory: FuzzPath goes through
 * FuzzDir, so the first path asked for creates it and registers its removal. Reads and writes take
 * paths as given. Failed checks end in abort, which skips atexit handlers, so a crashed run's
 * directory stays on disk.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/dos.h"
#include "tests/support/halt_trap.h"

namespace {

std::string MakeDir() {
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "userlist-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) FuzzFailure("mkdtemp", pattern);
  return pattern;
}

void RemoveDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FuzzDir(), ignored);
}

}  // namespace

const std::string& FuzzDir() {
  static const std::string dir = [] {
    std::string made = MakeDir();
    return made;
  }();
  // Registered after dir is constructed, so RemoveDir runs before dir's destructor and can still
  // call FuzzDir.
  static const bool cleaned = (atexit(RemoveDir), true);
  (void)cleaned;
  return dir;
}

std::string FuzzPath(std::string_view name) { return FuzzDir() + "/" + std::string(name); }

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) FuzzFailure("writing a fuzz file", path);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileIsThere(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void CloseEveryDosHandle() {
  // Handles start at 5, after the standard devices; a few hundred covers
  // any table.
  for (DosHandle handle = 5; handle < 512; ++handle) (void)DosClose(handle);
}

// The local static builds the trap once, however many calls, and keeps it until exit.
void TrapHaltForever() { static HaltTrap trap; }

void FuzzFailure(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  abort();
}
