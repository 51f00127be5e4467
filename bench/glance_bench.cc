// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The cost of the numbers and pictures that read all of a file's data: the
// summary (-S) and the extremes under each column of the whole-file picture
// (-w) and of a thumbnail (-t), on 50 MB of noise and on 2 GiB (a sparse
// file, so it costs no disk), the file in the page cache. Beside each, the
// floor: reading the same bytes in the same blocks with read(2) and nothing
// else, timed after it in the same iteration; the "read_ratio" counter is
// its time over the floor's. The summary has a yardstick too: a plain loop
// that reads the same blocks and keeps the same figures, a pass over each
// byte as it comes, timed after the floor; "loop_ratio" is the summary's
// time over the loop's, and the loop's figures are checked against the
// summary's before the timing starts.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// The yardstick: the summary's figures kept the obvious way, one byte at a
// time as the blocks are read.
SampleSummary PlainSummary(const std::string& path, int64_t start, int64_t length) {
  static uint8_t block[kBlockSize];
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || lseek(fd, start, SEEK_SET) != start) std::abort();
  SampleSummary summary;
  int64_t position = 0;
  for (int64_t left = length; left > 0;) {
    const ssize_t got = read(fd, block, std::min<int64_t>(left, kBlockSize));
    if (got <= 0) std::abort();
    left -= got;
    for (ssize_t i = 0; i < got; ++i, ++position) {
      const uint8_t value = block[i];
      if (position == 0) {
        summary.first = value;
      } else if (value != summary.last) {
        summary.runStart = position;
      }
      summary.last = value;
      summary.minimum = std::min(summary.minimum, value);
      summary.maximum = std::max(summary.maximum, value);
      summary.sum += value;
      if (value == 0) {
        ++summary.atZero;
        if (summary.firstAtZero.size() < kListedPositions) summary.firstAtZero.push_back(position);
      }
      if (value == 255) {
        ++summary.atFull;
        if (summary.firstAtFull.size() < kListedPositions) summary.firstAtFull.push_back(position);
      }
      if (position - summary.runStart + 1 > summary.longestRun) {
        summary.longestRun = position - summary.runStart + 1;
        summary.longestRunStart = summary.runStart;
        summary.longestRunValue = value;
      }
    }
  }
  summary.count = position;
  close(fd);
  return summary;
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
  const bool summary = state.range(0) == kSummary;
  if (summary) {
    SampleSummary figures;
    ReadPresentData(extent, [&figures](const uint8_t* samples, size_t count) {
      AddSamples(figures, samples, count);
    });
    if (PlainSummary(path, extent.start, extent.present) != figures) {
      state.SkipWithError("the plain loop's figures are not the summary's");
      return;
    }
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration workTime{}, floorTime{}, loopTime{};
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
    if (summary) benchmark::DoNotOptimize(PlainSummary(path, extent.start, extent.present));
    const Clock::time_point looped = Clock::now();
    workTime += done - start;
    floorTime += read - done;
    loopTime += looped - read;
    state.SetIterationTime(std::chrono::duration<double>(done - start).count());
  }
  using Seconds = std::chrono::duration<double>;
  state.counters["read_ratio"] = Seconds(workTime) / Seconds(floorTime);
  if (summary) state.counters["loop_ratio"] = Seconds(workTime) / Seconds(loopTime);
}
BENCHMARK(BM_ReadAll)
    ->ArgsProduct({{kSummary, kWholePicture, kThumbnail}, {0, 1}})
    ->ArgNames({"work", "largest"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
