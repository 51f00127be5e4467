// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Bytes and CPU time per frame in each terminal mode: the cost of one key
// press that moves to the next page, at a few terminal sizes, and of one that
// changes only the status text. Run with --benchmark_counters_tabular=true;
// "bytes" is what one frame sends; "xRows" those bytes against what the same
// encoder sends for the changed rows alone (the image modes at a whole scale);
// "xDeflate" the CPU time of every thread per frame against zlib deflating
// the frame once, timed in the same run. Under callgrind each case's frames
// and the deflating are counted apart (bench/term_instructions.py).

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "display/term/image.h"
#include "display/term/sixel.h"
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

// Under callgrind, the instructions of the work since the counts were last
// zeroed, in a dump of their own whose description names the work and how
// many times it was done; elsewhere nothing.
void DumpCount(const std::string& work, int times) {
  const std::string description = std::to_string(times) + " x " + work;
  CALLGRIND_DUMP_STATS_AT(description.c_str());
}

// The yardstick: zlib deflating the tone page's frame at its default level.
// The frame is what every encoder reads, and zlib's deflate is plain C that
// takes no path by processor feature, so its instructions are the same on
// every machine with the same zlib.
double FrameDeflateSeconds() {
  static const double kSeconds = [] {
    constexpr int kDeflates = 20;
    const std::vector<uint8_t> frame = DrawTestPage(kTonePage, 1).frame;
    std::vector<Bytef> packed(compressBound(frame.size()));
    CALLGRIND_ZERO_STATS;
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < kDeflates; ++i) {
      uLongf size = packed.size();
      compress2(packed.data(), &size, frame.data(), frame.size(), Z_DEFAULT_COMPRESSION);
      benchmark::DoNotOptimize(packed.data());
    }
    const double seconds = (ProcessCpuSeconds() - start) / kDeflates;
    DumpCount("deflate", kDeflates);
    return seconds;
  }();
  return kSeconds;
}

// What the same encoder sends for the rows that changed from one frame to the
// other alone, each run of rows as an image of its own; 0 where it sends no
// rows alone.
size_t ChangedRowsBytes(TermMode mode, const FramePlace& place, const uint8_t* before,
                        const uint8_t* after) {
  if (!place.textReadable || (mode != kTermSixel && mode != kTermKitty)) return 0;
  const int unit = mode == kTermSixel ? place.cellPixelHeight : 1;
  std::string out;
  for (const ImageRows& rows :
       ChangedImageRows(ChangedFrameRows(before, after), place.height, unit)) {
    if (mode == kTermSixel) {
      ImageScratch scratch;
      EncodeSixelRows(after, place, rows.first, rows.end, &scratch, &out);
    } else {
      ImageScratch scratch;
      EncodeKittyRows(after, place, kViewKittyImageId, rows.first, rows.end, &scratch, &out);
    }
  }
  return out.size();
}

// What the second page changes: its samples and status text, its status text
// only (two pages of silence), or nothing (End at the end).
enum Change { kNextPage, kTextOnly, kNothing };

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
  TermEncoder encoder;
  SetTermLayout(&encoder, mode, kColoursDirect, place);

  // Two pages in turn, so each frame differs from the one before, as after a
  // Right key.
  const PageKind drawn = change == kTextOnly ? kSilencePage : kind;
  const DrawnPage pages[2] = {DrawTestPage(drawn, 1),
                              DrawTestPage(drawn, change == kNothing ? 1 : 2)};
  std::string out;
  EncodeTermFrame(&encoder, pages[1].frame.data(), pages[1].texts, &out);
  const std::string label = std::string(TermModeName(mode)) + " " + std::to_string(size.cols) +
                            "x" + std::to_string(size.rows) +
                            (kind == kTonePage ? " tone" : " noise") +
                            (change == kTextOnly  ? " text only"
                             : change == kNothing ? " nothing"
                                                  : "");
  size_t bytes = 0;
  int frameCount = 0;
  CALLGRIND_ZERO_STATS;
  const double start = ProcessCpuSeconds();
  for (auto _ : state) {
    out.clear();
    const DrawnPage& page = pages[frameCount % 2];
    EncodeTermFrame(&encoder, page.frame.data(), page.texts, &out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++frameCount;
  }
  const double perFrame = (ProcessCpuSeconds() - start) / frameCount;
  DumpCount(label, frameCount);
  state.counters["bytes"] = static_cast<double>(bytes) / frameCount;
  // The frame a change from the second page to the first sends, once more.
  out.clear();
  EncodeTermFrame(&encoder, pages[1].frame.data(), pages[1].texts, &out);
  out.clear();
  EncodeTermFrame(&encoder, pages[0].frame.data(), pages[0].texts, &out);
  const size_t rowsBytes =
      ChangedRowsBytes(mode, place, pages[1].frame.data(), pages[0].frame.data());
  if (rowsBytes > 0) state.counters["xRows"] = static_cast<double>(out.size()) / rowsBytes;
  state.counters["xDeflate"] = perFrame / FrameDeflateSeconds();
  state.counters["scale"] = place.textReadable ? place.width / kScreenWidth : 0;
  state.SetLabel(label);
  ReleaseTermLayout(&encoder);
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
  // Only the status text changes: block symbols send that text alone, kitty
  // the rows of its bar, sixel its whole image again.
  bench->Args({kTermSymbols, 80, 25, 0, 0, kTonePage, kTextOnly});
  bench->Args({kTermSymbols, 200, 60, 0, 0, kTonePage, kTextOnly});
  bench->Args({kTermSixel, 110, 42, 6, 13, kTonePage, kTextOnly});
  bench->Args({kTermKitty, 110, 42, 6, 13, kTonePage, kTextOnly});
  bench->Args({kTermSixel, 110, 42, 6, 13, kTonePage, kNothing});
  bench->Args({kTermKitty, 110, 42, 6, 13, kTonePage, kNothing});
}

BENCHMARK(BM_TermFrame)->Apply(TerminalSizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
