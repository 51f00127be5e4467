// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "wav/wav_inspect.h"

namespace {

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
  EXPECT_EQ(s.firstAtFull, (std::vector<int64_t>{14, 15, 16, 17, 18}));
  EXPECT_EQ(s.longestRun, 12);
  EXPECT_EQ(s.longestRunStart, 0);
  EXPECT_EQ(s.longestRunValue, 0);
}

TEST(SampleSummaryTest, TextGivesPagePositionsAndLeavesOutWhatNoSampleHas) {
  DataExtent extent = {44, -1, 0, 0};
  EXPECT_EQ(SummaryText(extent, {}),
            "data start: 44\ndata length: -1\nbytes present: 0\nbytes after the data: 0\n");
  extent = {44, 2000, 1000, 6};
  std::vector<uint8_t> samples(1000, 128);
  samples[700] = 0;
  const std::string text = SummaryText(extent, Summarised({samples}));
  EXPECT_NE(text.find("samples at 0: 1, at 700 (page 640 column 60)\n"), std::string::npos) << text;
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
