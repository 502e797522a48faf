// Free heap follows what the process can really still get.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/dos.h"

namespace {

// Caps a child's address space, takes a block and checks that FreeHeapBytes falls at least as far.
// The exit codes 10 to 14 tell which step failed.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Gives 0 when the key is not found, which the caller treats as a failure.
std::uint64_t VmSizeBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      std::uint64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// In a child, since it narrows the address space for good.
void FreeHeapUnderAnAddressSpaceLimit() {
  std::uint64_t used = VmSizeBytes();
  if (used == 0) std::exit(10);
  // The limit counts what is already mapped, so at most 64 MiB can still be had.
  rlimit limit{used + 64 * kMiB, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(11);
  std::uint32_t before = FreeHeapBytes();
  if (before == 0 || before > 64 * kMiB) {
    std::fprintf(stderr, "before %u\n", before);
    std::exit(12);
  }
  void* block = std::malloc(32 * kMiB);
  if (block == nullptr) std::exit(13);
  std::memset(block, 1, 32 * kMiB);
  std::uint32_t after = FreeHeapBytes();
  // With 60 MiB before, at most 28 may remain. Adding on the left avoids an unsigned subtraction
  // that could wrap.
  if (after + 32 * kMiB > before) {
    std::fprintf(stderr, "before %u after %u\n", before, after);
    std::exit(14);
  }
  std::free(block);
  std::exit(0);
}

TEST(FreeHeapDeathTest, ShrinksAsTheProgramTakesMemory) {
  EXPECT_EXIT(FreeHeapUnderAnAddressSpaceLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(FreeHeapTest, IsTheMemoryTheHostStillHas) {
  EXPECT_GT(FreeHeapBytes(), 1u * kMiB);
}

}  // namespace
