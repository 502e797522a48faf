#pragma once
// What every fuzz target shares: a scratch directory on tmpfs for the files
// a run reads and writes, whole-file writes, Halt trapped for the process,
// and the check that turns a broken promise into a crash libFuzzer keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The process's own directory, made on first use and removed at exit.
const std::string& FuzzDir();
std::string FuzzPath(std::string_view name);
// Writes the bytes as the whole file; aborts when it cannot (the target
// would test nothing).
void WriteWholeFile(const std::string& path, std::string_view bytes);
// The whole file, or "<missing>".
std::string ReadWholeFile(const std::string& path);
bool FileIsThere(const std::string& path);

// Halt throws HaltCalled (tests/support/halt_trap.h) for the whole process:
// a run that ends the program ends the input instead.
void TrapHaltForever();

// Closes every DOS file handle: a run the program ends midway leaves its
// files open, which the end of a real process would close.
void CloseEveryDosHandle();

// The list builder's node 1 in the process's directory, which becomes the
// current directory and SYSTEM, with Halt trapped: CONFIG.1 whose data
// directory is there; WriteListerDropFile writes KVDOOR.1 beside it for
// each input, the caller named and Users.Cnf's directory there as well.
void SetUpListerNode();
void WriteListerDropFile(std::string_view callerName);

// A promise of the code that did not hold: the message, then abort, which
// libFuzzer reports with the input that did it.
[[noreturn]] void FuzzFailure(const char* what, const std::string& detail = {});
#define FUZZ_CHECK(condition, detail) \
  do {                                \
    if (!(condition)) FuzzFailure(#condition, detail); \
  } while (false)

// The fuzzer's input read front to back; past the end everything is 0.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  // At most `count` bytes, fewer at the end of the input.
  std::string_view Take(std::size_t count) {
    const std::size_t n = count < size_ - at_ ? count : size_ - at_;
    std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return bytes;
  }
  std::string_view Rest() { return Take(size_ - at_); }
  bool AtEnd() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
