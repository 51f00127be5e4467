// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The cost of one page in the viewer: seek, read 640 bytes and draw, at the
// start and at the end of a file of 2 GB (sparse, so it costs no disk). The
// time does not grow with the file: nothing but the page is ever read. The
// file holds silence at the lowest level, so every column is the longest one
// (129 pixels): the worst case. Beside it, the floor for the same work done
// naively: one pread, the band cleared, 640 vertical spans; the "floor_ratio"
// counter of a page run is its time over the floor's, measured alongside.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "os/file.h"
#include "screen/framebuffer.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

constexpr int32_t kDataLength = 2'000'000'000;
constexpr int kHeaderSize = 44;
constexpr int kCentreRow = 240;
constexpr int kBandTop = 112;
constexpr int kBandRows = 256;

// A canonical header declaring kDataLength samples, then a hole up to its end.
const std::string& HugeFile() {
  static const std::string path = [] {
    std::vector<uint8_t> header = WavHeaderBytes();
    AppendChunk(header, "data", kDataLength, {});
    std::string made = WriteTempFile(header);
    if (truncate(made.c_str(), static_cast<off_t>(header.size()) + kDataLength) != 0) std::abort();
    return made;
  }();
  return path;
}

// The floor: what any page drawing has to do at least, written plainly.
void NaivePage(int fd, uint8_t* screen, off_t offset) {
  uint8_t samples[kPageSamples];
  const ssize_t n = pread(fd, samples, sizeof samples, offset);
  std::memset(screen + kBandTop * kScreenWidth, 0, size_t{kBandRows} * kScreenWidth);
  for (ssize_t column = 0; column < n; ++column) {
    const int end = kCentreRow - (samples[column] - 128);
    const int top = std::min(kCentreRow, end);
    const int bottom = std::max(kCentreRow, end);
    for (int row = top; row <= bottom; ++row) screen[row * kScreenWidth + column] = 2;
  }
  benchmark::DoNotOptimize(screen);
  benchmark::ClobberMemory();
}

void BM_NaivePageFloor(benchmark::State& state) {
  const int fd = open(HugeFile().c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<uint8_t> screen(size_t{kScreenWidth} * kScreenHeight);
  const off_t offset =
      state.range(0) ? off_t{kHeaderSize} + kDataLength - kPageSamples : kHeaderSize;
  for (auto _ : state) NaivePage(fd, screen.data(), offset);
  close(fd);
}
BENCHMARK(BM_NaivePageFloor)->Arg(0)->Arg(1)->ArgName("at_end");

// Each page is followed by the floor's page at the same place, timed apart,
// so that both see the same machine; the benchmark's time is the page's.
void BM_DrawPage(benchmark::State& state) {
  if (!OpenDataFile(HugeFile().c_str())) std::abort();
  gDataRegion = {kHeaderSize, kDataLength};
  UseHeadlessDisplay({});
  RegisterBGIdriver(EgaVgaDriver);
  int driver = VGA, mode = VGAHi;
  InitGraph(&driver, &mode, " ");
  const int fd = open(HugeFile().c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<uint8_t> floorScreen(size_t{kScreenWidth} * kScreenHeight);
  const int32_t position = state.range(0) ? kDataLength - kPageSamples : 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration pageTime{}, floorTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    DrawPage(position, 90);
    const Clock::time_point drawn = Clock::now();
    NaivePage(fd, floorScreen.data(), off_t{kHeaderSize} + position);
    const Clock::time_point floorDrawn = Clock::now();
    pageTime += drawn - start;
    floorTime += floorDrawn - drawn;
    state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
  }
  close(fd);
  CloseGraph();
  CloseDataFile({0x00FF, 0x0001});
  state.counters["floor_ratio"] =
      std::chrono::duration<double>(pageTime) / std::chrono::duration<double>(floorTime);
}
BENCHMARK(BM_DrawPage)->Arg(0)->Arg(1)->ArgName("at_end")->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
