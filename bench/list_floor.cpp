// The I/O floor of building the user list, for bench/list_build: the user
// file read with 1 MB reads, a file of the list's size written with 1 MB
// writes, and that file deleted again. Nothing is looked at; this is what
// the job costs the host before any work is done on the bytes.
//
// Usage: bench_list_floor USER_FILE LIST_BYTES OUT_FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kChunk = 1 << 20;

[[noreturn]] void Fail(const char* what, const char* path) {
  std::perror(path);
  std::fprintf(stderr, "list_floor: %s failed\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s USER_FILE LIST_BYTES OUT_FILE\n", argv[0]);
    return 64;
  }
  const unsigned long long listBytes = std::strtoull(argv[2], nullptr, 10);
  // Page-aligned, as the host copies into such a buffer fastest.
  auto* buffer = static_cast<char*>(std::aligned_alloc(4096, kChunk));
  if (buffer == nullptr) Fail("allocate", argv[0]);

  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("open", argv[1]);
  for (;;) {
    const ssize_t n = read(in, buffer, kChunk);
    if (n < 0) Fail("read", argv[1]);
    if (n == 0) break;
  }
  close(in);

  const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("create", argv[3]);
  for (unsigned long long left = listBytes; left > 0;) {
    const std::size_t n = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
    if (write(out, buffer, n) != static_cast<ssize_t>(n)) Fail("write", argv[3]);
    left -= n;
  }
  if (close(out) != 0) Fail("close", argv[3]);
  if (unlink(argv[3]) != 0) Fail("delete", argv[3]);
  std::free(buffer);
  return 0;
}
