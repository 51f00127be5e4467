// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_whole.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "screen/framebuffer.h"
#include "tests/frame_png.h"
#include "tests/test_support.h"
#include "wav/wav_inspect.h"

namespace {

// The extremes counted plainly: each column's samples, from where it starts
// to where the next starts.
std::vector<ColumnExtremes> Counted(const std::vector<uint8_t>& samples, int columns) {
  const auto count = static_cast<int64_t>(samples.size());
  std::vector<ColumnExtremes> counted(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const int64_t start = ColumnStart(count, columns, c);
    // With fewer samples than columns, neighbouring columns can start at the same sample; start +
    // 1 then still gives the column that one sample. Only ColumnStart is shared with the counter,
    // so its walk over blocks, ColumnOf and the vector code are checked against a separate count.
    const int64_t end =
        std::max(start + 1, c + 1 < columns ? ColumnStart(count, columns, c + 1) : count);
    for (int64_t i = start; i < end && i < count; ++i) {
      counted[c].minimum = std::min(counted[c].minimum, samples[i]);
      counted[c].maximum = std::max(counted[c].maximum, samples[i]);
    }
  }
  return counted;
}

// A sweep, noise, a click and a burst in silence, of more samples than
// columns and of fewer, handed over in blocks of any size.
TEST(ColumnCounterTest, EqualsAPlainCountOverAnyBlocks) {
  // A fixed seed gives the same samples and block lengths on each run, so a failure can be
  // repeated.
  std::mt19937 random(11);
  // The sizes reach the counter's different paths. 100000 samples give 156 or 157 a column and
  // 33075 give 340 or 341, enough for the vector steps of 64; 6403 give 10 or 11, which only the
  // plain loop takes; 300 and 1 are fewer than the columns, so samples are repeated.
  const struct {
    const char* name;
    size_t count;
    int columns;
  } sizes[] = {{"many a column", 100000, 640}, {"an uneven share", 6403, 640},
               {"one each", 640, 640},         {"fewer samples", 300, 640},
               {"one sample", 1, 128},         {"a thumbnail", 33075, 97}};
  for (const auto& size : sizes) {
    for (const char* kind : {"sweep", "noise", "click", "burst"}) {
      std::vector<uint8_t> samples(size.count, 128);
      for (size_t i = 0; i < size.count; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(size.count);
        if (kind == std::string("sweep"))
          samples[i] = static_cast<uint8_t>(128 + 120 * std::sin(3000 * t * t));
        if (kind == std::string("noise")) samples[i] = static_cast<uint8_t>(random());
        if (kind == std::string("burst") && t > 0.6 && t < 0.7)
          samples[i] = static_cast<uint8_t>(random());
      }
      // A single sample in silence: a counter that skips it, or puts it in the wrong column, gives
      // a different result.
      if (kind == std::string("click")) samples[size.count / 3] = 255;
      ColumnCounter counter(static_cast<int64_t>(size.count), size.columns);
      for (size_t at = 0; at < size.count;) {
        // Blocks of 1 to 5000 samples, cut at what is left, both split columns between calls and
        // span many columns in one.
        const size_t block = std::min<size_t>(size.count - at, 1 + random() % 5000);
        counter.Add(samples.data() + at, block);
        at += block;
      }
      SCOPED_TRACE(std::string(size.name) + ", " + kind);
      EXPECT_TRUE(counter.Columns() == Counted(samples, size.columns));
    }
  }
}

// The largest count makes position * 640 pass 10^12, so the products must be formed in 64 bits.
TEST(ColumnCounterTest, ColumnOfASampleIsTheColumnThatShowsIt) {
  for (const int64_t count :
       {int64_t{1}, int64_t{300}, int64_t{640}, int64_t{6403}, int64_t{2147483604}}) {
    for (const int64_t position :
         {int64_t{0}, count / 3, std::min(count / 2 + 1, count - 1), count - 1}) {
      const int column = ColumnOf(count, 640, position);
      SCOPED_TRACE(std::to_string(count) + " samples, sample " + std::to_string(position));
      ASSERT_GE(column, 0);
      ASSERT_LT(column, 640);
      EXPECT_LE(ColumnStart(count, 640, column), position);
      // Checked only with at least as many samples as columns: with 300, sample 1 is first shown
      // in column 3, and column 4 starts at sample 1 as well. The last column has no next one to
      // compare.
      if (column + 1 < 640 && count >= 640) {
        EXPECT_GT(ColumnStart(count, 640, column + 1), position);
      }
    }
  }
}

// The whole file's frame: the spans of green between the frame lines are the
// extremes, read back from the pixels, on a file whose extremes miss the
// centre line and the marker.
TEST(WholeFrameTest, DrawsEachColumnFromItsSmallestToItsLargestSample) {
  // Seven samples fall in each column: its smallest is 140 and its largest runs from 250 down to
  // 250 - 4479 / 160 = 223. The centre line, at 128, lies below them, and the marker for level 90,
  // at 218, between them, so neither covers an end of a span.
  std::vector<uint8_t> samples(640 * 7);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint8_t>(i % 7 == 3 ? 250 - i / 160 : 140 + i % 7);
  const std::string path = WriteTempFile(CanonicalWav(samples));
  std::vector<ColumnExtremes> columns;
  RunCaptured([&] {
    ErrorCount = 0;
    // An ASSERT in here leaves only the lambda, not the test; columns then stays empty and the
    // ASSERT after the run stops it. The check comes first because the extremes and the frame are
    // both taken from the file it inspected.
    ASSERT_TRUE(CheckWavFile(path, ReportLines::kFailuresOnly));
    columns = InspectedColumnExtremes(kScreenWidth);
    ASSERT_TRUE(DrawWholeFrame(90));
    DrawColumnExtremes(columns, 2, 90);
  });
  ASSERT_TRUE(columns == Counted(samples, kScreenWidth));
  const uint8_t* pixels = ScreenPixels();
  for (int x = 0; x < kScreenWidth; ++x) {
    int top = -1, bottom = -1;
    // Only the first and last green rows count, so the gaps the dotted marker leaves inside a span
    // do no harm.
    for (int y = 113; y <= 368; ++y) {
      if (pixels[y * kScreenWidth + x] != 2) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    SCOPED_TRACE("column " + std::to_string(x));
    EXPECT_EQ(368 - top, columns[x].maximum);
    EXPECT_EQ(368 - bottom, columns[x].minimum);
  }
  // Seven pages, 91 columns each: every page's start labelled with its
  // position, in the column that shows it (7 samples a column).
  std::vector<std::pair<int, std::string>> labels;
  for (size_t i = 0; i < ScreenTextRunCount(); ++i) {
    const TextRunView run = ScreenTextRunAt(i);
    // Row 378 is where the labels stand, 370 + 6 + 2, which leaves out the status line and the
    // caption.
    if (run.y == 378) labels.emplace_back(run.x, std::string(run.text, run.length));
  }
  // The columns are the positions divided by 7, rounded down: 1920 / 7 = 274.3 gives 274. The last
  // label still fits at its own tick and is not moved left.
  EXPECT_EQ(labels, (std::vector<std::pair<int, std::string>>{{0, "0"},
                                                              {91, "640"},
                                                              {182, "1280"},
                                                              {274, "1920"},
                                                              {365, "2560"},
                                                              {457, "3200"},
                                                              {548, "3840"}}));
  // Row 370 is the top of the ticks, drawn in colour 7, so each label must have a tick at its left
  // edge.
  for (const auto& [x, label] : labels) EXPECT_EQ(pixels[370 * kScreenWidth + x], 7) << label;
  FreeScreen();
}

}  // namespace
