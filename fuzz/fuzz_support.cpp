/*
 * Gives fuzz targets a scratch directory, whole-file reads and writes, and a lister node to run
 * in. FuzzDir makes the directory on first use, and FuzzPath, the node files and SYSTEM all build
 * on it. Failures end in FuzzFailure; abort runs no exit handlers, so the directory then stays on
 * disk.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "door/node_files.h"
#include "platform/dos.h"
#include "tests/support/halt_trap.h"

namespace {

std::string MakeDir() {
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "userlist-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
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
  // Registered after dir is built, so at exit RemoveDir runs before dir is destroyed and can still
  // read it.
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
  // An empty file gives an empty string instead, which keeps the two cases apart.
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

// The first call builds the trap; later calls change nothing, and it lasts until the process
// exits.
void TrapHaltForever() { static HaltTrap trap; }

void FuzzFailure(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  abort();
}

namespace {

template <std::size_t N>
std::string ImageBytes(const std::array<std::uint8_t, N>& image) {
  // The explicit length keeps NUL bytes, where a C string would end at the first.
  return std::string(reinterpret_cast<const char*>(image.data()), N);
}

}  // namespace

void SetUpListerNode() {
  TrapHaltForever();
  if (chdir(FuzzDir().c_str()) != 0) FuzzFailure("chdir", FuzzDir());
  setenv("SYSTEM", FuzzDir().c_str(), 1);
  NodeConfig config;
  config.SetDataDir(ShortString(FuzzDir()));
  WriteWholeFile(FuzzPath("CONFIG.1"), ImageBytes(config.bytes));
}

void WriteListerDropFile(std::string_view callerName) {
  // A new record for each call, so no field carries over from the previous input.
  DropFile drop;
  drop.SetUserName(ShortString(callerName));
  drop.SetUsersCnfDir(ShortString(FuzzDir()));
  WriteWholeFile(FuzzPath("KVDOOR.1"), ImageBytes(drop.bytes));
}
