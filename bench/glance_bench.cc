// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The cost of the numbers and pictures that read all of a file's data: the
// summary (-S) and the extremes under each column of the whole-file picture
// (-w) and of a thumbnail (-t), on 50 MB of noise and on 2 GiB (a sparse
// file, so it costs no disk), the file in the page cache. Beside each, the
// floor: reading the same bytes in the same blocks with read(2) and nothing
// else, timed after it in the same iteration; the "read_ratio" counter is
// its time over the floor's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tools/page_numbers.h"
#include "tools/page_whole.h"
#include "wav/wav_inspect.h"

namespace {

constexpr int32_t kNoiseLength = 50'000'000;
constexpr int32_t kLargestLength = 0x7FFFFFFF - 44;
constexpr size_t kBlockSize = 64 * 1024;

const std::string& NoiseFile() {
  static const std::string path = [] {
    std::vector<uint8_t> samples(kNoiseLength);
    std::mt19937 random(1);
    for (uint8_t& sample : samples) sample = static_cast<uint8_t>(random());
    return WriteTempFile(CanonicalWav(samples));
  }();
  return path;
}

// The largest data a header holds, a hole up to its end.
const std::string& LargestFile() {
  static const std::string path = [] {
    std::vector<uint8_t> header = WavHeaderBytes();
    AppendChunk(header, "data", kLargestLength, {});
    std::string made = WriteTempFile(header);
    if (truncate(made.c_str(), static_cast<off_t>(header.size()) + kLargestLength) != 0)
      std::abort();
    return made;
  }();
  return path;
}

// The floor: the data read as the command reads it, and nothing done with it.
void ReadOnly(const std::string& path, int64_t start, int64_t length) {
  static uint8_t block[kBlockSize];
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || lseek(fd, start, SEEK_SET) != start) std::abort();
  for (int64_t left = length; left > 0;) {
    const ssize_t got = read(fd, block, std::min<int64_t>(left, kBlockSize));
    if (got <= 0) std::abort();
    left -= got;
  }
  benchmark::DoNotOptimize(block);
  close(fd);
}

enum Work { kSummary, kWholePicture, kThumbnail };

void BM_ReadAll(benchmark::State& state) {
  const std::string& path = state.range(1) ? LargestFile() : NoiseFile();
  RunCaptured([&] {
    ErrorCount = 0;
    if (!CheckWavFile(path, ReportLines::kFailuresOnly)) std::abort();
  });
  const DataExtent extent = InspectedExtent();
  ReadOnly(path, extent.start, extent.present);  // into the page cache
  using Clock = std::chrono::steady_clock;
  Clock::duration workTime{}, floorTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    switch (state.range(0)) {
      case kSummary:
        benchmark::DoNotOptimize(InspectedSummary());
        break;
      case kWholePicture:
        benchmark::DoNotOptimize(InspectedColumnExtremes(640));
        break;
      case kThumbnail:
        benchmark::DoNotOptimize(InspectedColumnExtremes(256));
        break;
    }
    const Clock::time_point done = Clock::now();
    ReadOnly(path, extent.start, extent.present);
    const Clock::time_point read = Clock::now();
    workTime += done - start;
    floorTime += read - done;
    state.SetIterationTime(std::chrono::duration<double>(done - start).count());
  }
  state.counters["read_ratio"] =
      std::chrono::duration<double>(workTime) / std::chrono::duration<double>(floorTime);
}
BENCHMARK(BM_ReadAll)
    ->ArgsProduct({{kSummary, kWholePicture, kThumbnail}, {0, 1}})
    ->ArgNames({"work", "largest"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
