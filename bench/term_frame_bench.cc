// Bytes and time per frame in each terminal mode: the cost of one key press
// that moves to the next page, at a few terminal sizes. Run with
// --benchmark_counters_tabular=true; "bytes" is what one frame sends.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/term/term_detect.h"
#include "display/term/term_encode.h"
#include "display/term/term_layout.h"
#include "screen/framebuffer.h"

namespace {

enum PageKind { kTone, kNoise };

// A page as the viewer draws it: status bar, frame lines, samples, centre
// line, marker and information bar. A tone is typical music; noise is the
// worst case for every encoder.
std::vector<uint8_t> DrawnPage(PageKind kind, int page) {
  AllocateScreen();
  std::mt19937 random(static_cast<unsigned>(page));
  FillRect(0, 460, 639, 479, 7);
  DrawText(5, 461, "File: music/SONG.WAV", 4);
  DrawText(5, 470, "SR=11025  8 bit, mono", 4);
  DrawLine(0, 113, 639, 113, 4, 0xFFFF);
  DrawLine(0, 368, 639, 368, 4, 0xFFFF);
  for (int x = 0; x < kScreenWidth; ++x) {
    double t = (page * kScreenWidth + x) / 11025.0;
    int sample =
        kind == kTone
            ? static_cast<int>(90 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 3 * t))
            : static_cast<int>(random() % 256) - 128;
    DrawLine(x, 240, x, 240 - sample, 2, 0xFFFF);
  }
  DrawLine(0, 240, 639, 240, 15, 0xFFFF);
  DrawLine(0, 150, 639, 150, 14, 0xCCCC);
  FillRect(0, 9, 639, 17, 1);
  DrawText(12, 10, " Position: " + std::to_string(page * 640) + "/1000000, Sampling-level: 90", 15);
  std::vector<uint8_t> frame(ScreenPixels(), ScreenPixels() + kScreenWidth * kScreenHeight);
  FreeScreen();
  return frame;
}

std::vector<FrameText> FrameTexts(const std::vector<uint8_t>& frame, int page) {
  std::vector<FrameText> texts = {
      {12, 10, " Position: " + std::to_string(page * 640) + "/1000000, Sampling-level: 90", 15, 0},
      {5, 461, "File: music/SONG.WAV", 4, 0},
      {5, 470, "SR=11025  8 bit, mono", 4, 0},
  };
  for (FrameText& text : texts) {
    text.background = TextBackground(frame.data(), text.x, text.y, text.text.size(), text.colour);
  }
  return texts;
}

// Arguments: mode, columns, rows, cell width, cell height (0: unreported),
// page kind.
void BM_TermFrame(benchmark::State& state) {
  const TermMode mode = static_cast<TermMode>(state.range(0));
  const TermSize size = {static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                         static_cast<int>(state.range(1) * state.range(3)),
                         static_cast<int>(state.range(2) * state.range(4))};
  const PageKind kind = static_cast<PageKind>(state.range(5));
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  FramePlace place = FitFrame(mode, size, mode == kTermSixel ? kAssumedSixelMax : 0,
                              mode == kTermSixel ? kAssumedSixelMax : 0);
  SetTermLayout(mode, kColoursDirect, place, info);

  // Two pages in turn, so each frame differs from the one before, as after a
  // Right key.
  std::vector<uint8_t> frames[2] = {DrawnPage(kind, 1), DrawnPage(kind, 2)};
  std::vector<FrameText> texts[2] = {FrameTexts(frames[0], 1), FrameTexts(frames[1], 2)};
  std::string out;
  EncodeTermFrame(frames[1].data(), texts[1], &out);
  size_t bytes = 0;
  int frameCount = 0;
  for (auto _ : state) {
    out.clear();
    EncodeTermFrame(frames[frameCount % 2].data(), texts[frameCount % 2], &out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++frameCount;
  }
  state.counters["bytes"] = static_cast<double>(bytes) / frameCount;
  state.counters["scale"] = place.textReadable ? place.width / kScreenWidth : 0;
  state.SetLabel(std::string(TermModeName(mode)) + " " + std::to_string(size.cols) + "x" +
                 std::to_string(size.rows) + (kind == kTone ? " tone" : " noise"));
  ReleaseTermLayout();
  chafa_term_info_unref(info);
}

void TerminalSizes(benchmark::internal::Benchmark* bench) {
  for (int kind : {kTone, kNoise}) {
    // Block symbols: an 80x25 console, a large 200x60 window.
    bench->Args({kTermSymbols, 80, 25, 0, 0, kind});
    bench->Args({kTermSymbols, 200, 60, 0, 0, kind});
    for (int mode : {kTermSixel, kTermKitty, kTermIterm2}) {
      // xterm's 6x13 cells: 110x42 is scale 1, 80x30 below it, 220x80 scale 2.
      bench->Args({mode, 80, 30, 6, 13, kind});
      bench->Args({mode, 110, 42, 6, 13, kind});
      bench->Args({mode, 220, 80, 6, 13, kind});
    }
  }
}

BENCHMARK(BM_TermFrame)->Apply(TerminalSizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
