// Free heap follows what the process can really still get.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/host_memory.h"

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

// A reading of the host's available memory is taken again once the free
// pages have moved either way by more than a sixteenth of it, or once it
// is a minute old; the clock going back never keeps one.
TEST(FreeHeapTest, TheHostsMemoryIsReadAgainWhenTheFreePagesMove) {
  constexpr std::uint64_t kGiB = 1024 * kMiB;
  const host_memory::Reading kept{16 * kGiB, 8 * kGiB, 1'000'000};
  struct Case {
    std::uint64_t freeNow;
    std::int64_t nowMicros;
    bool again;
  } const cases[] = {
      {8 * kGiB, 1'000'000, false},                      // nothing moved
      {8 * kGiB - kGiB, 30'000'000, false},              // a sixteenth down
      {8 * kGiB + kGiB, 30'000'000, false},              // a sixteenth up
      {8 * kGiB - kGiB - 1, 2'000'000, true},            // past it, down
      {8 * kGiB + kGiB + 1, 2'000'000, true},            // past it, up
      {8 * kGiB, 1'000'000 + 59'999'999, false},         // not yet a minute
      {8 * kGiB, 1'000'000 + 60'000'000, true},          // a minute old
      {8 * kGiB, 999'999, true},                         // the clock went back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_memory::ReadAgain(kept, c.freeNow, c.nowMicros), c.again) << c.freeNow << " at " << c.nowMicros;
  }
  // Where memory runs short the margin shrinks with it: 64 KiB of a MiB.
  const host_memory::Reading shortOf{kMiB, 512 * 1024, 0};
  EXPECT_FALSE(host_memory::ReadAgain(shortOf, 512 * 1024 - 64 * 1024, 1));
  EXPECT_TRUE(host_memory::ReadAgain(shortOf, 512 * 1024 - 64 * 1024 - 1, 1));
}

}  // namespace
