// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "wav/wav_inspect.h"

namespace {

// Checks the gathering and the formatting of the summary without any file. Each inner vector is
// handed to AddSamples in a call of its own, so a test chooses where the blocks are cut, and the
// extents for SummaryText are written by hand.
SampleSummary Summarised(const std::vector<std::vector<uint8_t>>& blocks) {
  SampleSummary summary;
  for (const std::vector<uint8_t>& block : blocks) AddSamples(summary, block.data(), block.size());
  return summary;
}

TEST(SampleSummaryTest, CountsAcrossBlocks) {
  // A run that crosses from one block into the next, clipped samples both
  // ways, and a longest run that is not the last.
  const SampleSummary s = Summarised({{128, 0, 7, 7}, {7, 7, 255, 0}, {0, 9}});
  EXPECT_EQ(s.count, 10);
  EXPECT_EQ(s.minimum, 0);
  EXPECT_EQ(s.maximum, 255);
  EXPECT_EQ(s.sum, 128 + 7 * 4 + 255 + 9);
  EXPECT_EQ(s.atZero, 3);
  // Positions run on through the blocks, which start at 0, 4 and 8: the 0 ending the second block
  // is at 7, the one opening the third at 8.
  EXPECT_EQ(s.firstAtZero, (std::vector<int64_t>{1, 7, 8}));
  EXPECT_EQ(s.atFull, 1);
  EXPECT_EQ(s.firstAtFull, (std::vector<int64_t>{6}));
  EXPECT_EQ(s.first, 128);
  EXPECT_EQ(s.last, 9);
  EXPECT_EQ(s.longestRun, 4);
  EXPECT_EQ(s.longestRunStart, 2);
  EXPECT_EQ(s.longestRunValue, 7);
}

TEST(SampleSummaryTest, ListsTheFirstPositionsAndTheFirstOfEqualRuns) {
  const SampleSummary s =
      Summarised({std::vector<uint8_t>(12, 0), {1, 1}, std::vector<uint8_t>(12, 255)});
  EXPECT_EQ(s.atZero, 12);
  EXPECT_EQ(s.firstAtZero, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  // Twelve zeros and two ones come first, so the first 255 is at 14.
  EXPECT_EQ(s.firstAtFull, (std::vector<int64_t>{14, 15, 16, 17, 18}));
  EXPECT_EQ(s.longestRun, 12);
  // The run of 255 is also 12 long, but the earlier run is kept.
  EXPECT_EQ(s.longestRunStart, 0);
  EXPECT_EQ(s.longestRunValue, 0);
}

// Every figure as a plain count over all the samples at once.
SampleSummary Counted(const std::vector<uint8_t>& samples) {
  SampleSummary s;
  s.count = static_cast<int64_t>(samples.size());
  s.first = samples.front();
  s.last = samples.back();
  for (size_t i = 0, run = 0; i < samples.size(); ++i) {
    const uint8_t v = samples[i];
    const auto position = static_cast<int64_t>(i);
    s.minimum = std::min(s.minimum, v);
    s.maximum = std::max(s.maximum, v);
    s.sum += v;
    if (v == 0 && s.atZero++ < 5) s.firstAtZero.push_back(position);
    if (v == 255 && s.atFull++ < 5) s.firstAtFull.push_back(position);
    run = i > 0 && v == samples[i - 1] ? run + 1 : 1;
    if (static_cast<int64_t>(run) > s.longestRun) {
      s.longestRun = static_cast<int64_t>(run);
      s.longestRunStart = position + 1 - s.longestRun;
      s.longestRunValue = v;
    }
  }
  return s;
}

// The figures gathered a stripe and a chunk at a time, over blocks of any
// size, against the plain count: noise, runs of every length that tie and
// cross blocks, clipped samples, a burst in silence.
TEST(SampleSummaryTest, EqualsAPlainCountOverAnyBlocks) {
  std::mt19937 random(7);
  const auto byte = [&random](int below) { return static_cast<uint8_t>(random() % below); };
  const struct {
    const char* name;
    std::function<uint8_t(size_t, uint8_t)> next;  // from the position and the sample before
  } kinds[] = {
      {"noise", [&](size_t, uint8_t) { return byte(256); }},
      {"two values", [&](size_t, uint8_t) { return byte(2) * 255; }},
      {"runs", [&](size_t, uint8_t before) { return byte(6) ? before : byte(256); }},
      {"long runs", [&](size_t, uint8_t before) { return byte(3000) ? before : byte(3); }},
      {"burst in silence",
       [&](size_t i, uint8_t) { return i % 20000 < 19000 ? uint8_t{128} : byte(256); }},
  };
  for (const auto& kind : kinds) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<uint8_t> samples(1 + random() % 70000);
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = kind.next(i, i > 0 ? samples[i - 1] : 128);
      SampleSummary summary;
      for (size_t at = 0; at < samples.size();) {
        const size_t block =
            std::min<size_t>(samples.size() - at, 1 + random() % (trial % 2 ? 300 : 20000));
        AddSamples(summary, samples.data() + at, block);
        at += block;
      }
      const SampleSummary counted = Counted(samples);
      SCOPED_TRACE(std::string(kind.name) + ", trial " + std::to_string(trial));
      EXPECT_EQ(summary.count, counted.count);
      EXPECT_EQ(summary.minimum, counted.minimum);
      EXPECT_EQ(summary.maximum, counted.maximum);
      EXPECT_EQ(summary.sum, counted.sum);
      EXPECT_EQ(summary.atZero, counted.atZero);
      EXPECT_EQ(summary.atFull, counted.atFull);
      EXPECT_EQ(summary.firstAtZero, counted.firstAtZero);
      EXPECT_EQ(summary.firstAtFull, counted.firstAtFull);
      EXPECT_EQ(summary.first, counted.first);
      EXPECT_EQ(summary.last, counted.last);
      EXPECT_EQ(summary.longestRun, counted.longestRun);
      EXPECT_EQ(summary.longestRunStart, counted.longestRunStart);
      EXPECT_EQ(summary.longestRunValue, counted.longestRunValue);
    }
  }
}

TEST(SampleSummaryTest, TextGivesPagePositionsAndLeavesOutWhatNoSampleHas) {
  // A reported length of -1 is printed as it stands.
  DataExtent extent = {44, -1, 0, 0};
  EXPECT_EQ(SummaryText(extent, {}),
            "data start: 44\ndata length: -1\nbytes present: 0\nbytes after the data: 0\n");
  extent = {44, 2000, 1000, 6};
  std::vector<uint8_t> samples(1000, 128);
  // The one 0 splits the 128s into runs of 700 and 299 samples.
  samples[700] = 0;
  const std::string text = SummaryText(extent, Summarised({samples}));
  EXPECT_NE(text.find("samples at 0: 1, at 700 (page 640 column 60)\n"), std::string::npos) << text;
  // The sum is 999 * 128, so the mean is 127.872, which is 0.128 below 128.
  EXPECT_NE(text.find("mean offset from 128: -0.1280\n"), std::string::npos) << text;
  EXPECT_NE(text.find("longest run: 700 of 128 from 0 (page 0 column 0)\n"), std::string::npos)
      << text;
}

// The summary read from the file itself: its maximum at the data's very last
// sample, with larger bytes after the data, at the start of a block of its
// own, and ending a streamed file's data with the file.
TEST(SampleSummaryTest, MaximumAtTheDataLastSampleCounts) {
  std::vector<uint8_t> trailed = CanonicalWav({128, 3, 200});
  trailed.push_back(255);
  std::vector<uint8_t> blocks(64 * 1024, 128);
  blocks.push_back(201);
  std::vector<uint8_t> streamed = WavHeaderBytes();
  AppendChunk(streamed, "data", 0xFFFFFFFF, {5, 250, 6, 251});
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    const char* maximum;
  } table[] = {
      {"a few samples", CanonicalWav({128, 3, 200}), "maximum: 200\n"},
      {"larger bytes after the data", trailed, "maximum: 200\n"},
      {"the first of a second block", CanonicalWav(blocks), "maximum: 201\n"},
      {"a streamed file", streamed, "maximum: 251\n"},
  };
  for (const auto& row : table) {
    const std::string path = WriteTempFile(row.file);
    std::string text;
    RunCaptured([&] {
      ErrorCount = 0;
      if (CheckWavFile(path, ReportLines::kFailuresOnly)) text = InspectedSummary();
    });
    EXPECT_NE(text.find(row.maximum), std::string::npos) << row.name << "\n" << text;
  }
}

}  // namespace
