// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Bytes and CPU time per frame in each terminal mode: the cost of one key
// press that moves to the next page, at a few terminal sizes, and of one that
// changes only the status text. Run with --benchmark_counters_tabular=true;
// "bytes" is what one frame sends, "xCopy" the CPU time of every thread per
// frame against one copy of the frame measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "screen/framebuffer.h"
#include "tests/drawn_page.h"

namespace {

// The CPU time of the whole process (libchafa drew with many threads), in
// seconds.
double ProcessCpuSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The yardstick: one copy of the 640x480 frame, as every frame shown costs
// at least.
double FrameCopySeconds() {
  static const double kSeconds = [] {
    constexpr int kCopies = 4000;
    std::vector<uint8_t> from(static_cast<size_t>(kScreenWidth) * kScreenHeight, 1);
    std::vector<uint8_t> to(from.size());
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < kCopies; ++i) {
      from[static_cast<size_t>(i) % from.size()] = static_cast<uint8_t>(i);
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
    }
    return (ProcessCpuSeconds() - start) / kCopies;
  }();
  return kSeconds;
}

// What the second page changes: its samples and status text, or its status
// text only.
enum Change { kNextPage, kTextOnly };

// Arguments: mode, columns, rows, cell width, cell height (0: unreported),
// page kind, change.
void BM_TermFrame(benchmark::State& state) {
  const TermMode mode = static_cast<TermMode>(state.range(0));
  const TermSize size = {static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                         static_cast<int>(state.range(1) * state.range(3)),
                         static_cast<int>(state.range(2) * state.range(4))};
  const PageKind kind = static_cast<PageKind>(state.range(5));
  const Change change = static_cast<Change>(state.range(6));
  FramePlace place = FitFrame(mode, size, mode == kTermSixel ? kAssumedSixelMax : 0,
                              mode == kTermSixel ? kAssumedSixelMax : 0);
  SetTermLayout(mode, kColoursDirect, place);

  // Two pages in turn, so each frame differs from the one before, as after a
  // Right key. A text-only change keeps the first page's samples (in a file
  // of silence every page looks the same but for its position).
  const DrawnPage pages[2] = {DrawTestPage(kind, 1), DrawTestPage(kind, 2)};
  const std::vector<uint8_t>* frames[2] = {&pages[0].frame,
                                           &pages[change == kTextOnly ? 0 : 1].frame};
  const std::vector<FrameText> texts[2] = {pages[0].texts, pages[1].texts};
  std::string out;
  EncodeTermFrame(frames[1]->data(), texts[1], &out);
  size_t bytes = 0;
  int frameCount = 0;
  const double start = ProcessCpuSeconds();
  for (auto _ : state) {
    out.clear();
    EncodeTermFrame(frames[frameCount % 2]->data(), texts[frameCount % 2], &out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++frameCount;
  }
  const double perFrame = (ProcessCpuSeconds() - start) / frameCount;
  state.counters["bytes"] = static_cast<double>(bytes) / frameCount;
  state.counters["xCopy"] = perFrame / FrameCopySeconds();
  state.counters["scale"] = place.textReadable ? place.width / kScreenWidth : 0;
  state.SetLabel(std::string(TermModeName(mode)) + " " + std::to_string(size.cols) + "x" +
                 std::to_string(size.rows) + (kind == kTonePage ? " tone" : " noise") +
                 (change == kTextOnly ? " text only" : ""));
  ReleaseTermLayout();
}

void TerminalSizes(benchmark::internal::Benchmark* bench) {
  for (int kind : {kTonePage, kNoisePage}) {
    // Block symbols: an 80x25 console, a middling 100x34 and a large 200x60
    // window.
    for (int cols : {80, 100, 200}) {
      bench->Args({kTermSymbols, cols,
                   cols == 80    ? 25
                   : cols == 100 ? 34
                                 : 60,
                   0, 0, kind, kNextPage});
    }
    for (int mode : {kTermSixel, kTermKitty, kTermIterm2}) {
      // xterm's 6x13 cells: 110x42 is scale 1, 80x30 below it, 220x80 scale 2.
      bench->Args({mode, 80, 30, 6, 13, kind, kNextPage});
      bench->Args({mode, 110, 42, 6, 13, kind, kNextPage});
      bench->Args({mode, 220, 80, 6, 13, kind, kNextPage});
    }
  }
  // Only the status text changes: block symbols send that text alone, the
  // image modes the whole image again.
  bench->Args({kTermSymbols, 80, 25, 0, 0, kTonePage, kTextOnly});
  bench->Args({kTermSymbols, 200, 60, 0, 0, kTonePage, kTextOnly});
  bench->Args({kTermSixel, 110, 42, 6, 13, kTonePage, kTextOnly});
  bench->Args({kTermKitty, 110, 42, 6, 13, kTonePage, kTextOnly});
}

BENCHMARK(BM_TermFrame)->Apply(TerminalSizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
