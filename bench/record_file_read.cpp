// Reading a user file record by record against the bare host reads of the
// same bytes: the record layer should cost little more than the copy.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "ratio_reporter.h"

namespace {

constexpr std::uint16_t kRecordSize = 1000;  // a Users.Dat record
constexpr int kRecords = 20000;
constexpr std::size_t kHostChunk = 65000;

std::string filePath;

void MakeFile() {
  char pattern[] = "/tmp/bench-records.XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  filePath = std::string(pattern) + "/USERS.DAT";
  std::ofstream out(filePath, std::ios::binary);
  std::string record(kRecordSize, 'u');
  for (int i = 0; i < kRecords; ++i) out << record;
  if (!out) std::abort();
}

// Baseline: the same bytes with read() in large chunks, each record copied out.
void HostReads(benchmark::State& state) {
  std::vector<std::uint8_t> chunk(kHostChunk);
  std::vector<std::uint8_t> record(kRecordSize);
  for (auto _ : state) {
    int fd = open(filePath.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    ssize_t n;
    while ((n = read(fd, chunk.data(), chunk.size())) > 0) {
      for (ssize_t at = 0; at + kRecordSize <= n; at += kRecordSize) {
        std::copy_n(chunk.data() + at, kRecordSize, record.data());
        benchmark::DoNotOptimize(record.data());
      }
    }
    close(fd);
  }
}

void RecordReads(benchmark::State& state) {
  std::vector<std::uint8_t> record(kRecordSize);
  for (auto _ : state) {
    RecordFile file;
    AssignRecordFile(file, filePath, kRecordSize);
    if (ResetRecordFile(file) != DosError::None) std::abort();
    while (!RecordFileEof(file)) {
      if (ReadRecord(file, record.data()) != DosError::None) std::abort();
      benchmark::DoNotOptimize(record.data());
    }
    if (CloseRecordFile(file) != DosError::None) std::abort();
  }
}

BENCHMARK(HostReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordReads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(argc, argv, {{"record reads / host reads", "RecordReads", "HostReads"}}, MakeFile,
                       [] { std::filesystem::remove_all(std::filesystem::path(filePath).parent_path()); });
}
