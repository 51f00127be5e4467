// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frame_png.h"
#include "tests/test_support.h"
#include "tools/page_command.h"
#include "wav/wav_inspect.h"

namespace {

// Longer than a block of the comparison, so that blocks meet in the middle.
constexpr size_t kLength = 150'000;

std::vector<uint8_t> Noise(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> samples(count);
  for (uint8_t& sample : samples) sample = static_cast<uint8_t>(random());
  return samples;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The command's status on the arguments and the two files, its result
// written to output.
int RunCompare(std::vector<std::string> words, const std::string& output, const std::string& first,
               const std::string& second) {
  words.insert(words.begin(), {"tonplot-page", "--compare"});
  words.insert(words.end(), {"--output", output, first, second});
  std::vector<char*> argv(words.size());
  for (size_t i = 0; i < words.size(); ++i) argv[i] = words[i].data();
  int status = -1;
  RunCaptured([&] { status = RunPageCommand(static_cast<int>(argv.size()), argv.data()); });
  return status;
}

std::map<std::string, std::string> Figures(const std::string& text) {
  std::map<std::string, std::string> figures;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    figures[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return figures;
}

std::string OnPage(size_t position) {
  return std::to_string(position) + " (page " + std::to_string(position / 640 * 640) + " column " +
         std::to_string(position % 640) + ")";
}

// The figures counted plainly from the samples each file holds.
std::map<std::string, std::string> Counted(const std::vector<uint8_t>& a,
                                           const std::vector<uint8_t>& b) {
  const size_t compared = std::min(a.size(), b.size());
  size_t differing = 0, first = compared, largestAt = compared;
  int largest = 0;
  for (size_t i = 0; i < compared; ++i) {
    const int difference = std::abs(a[i] - b[i]);
    if (difference == 0) continue;
    ++differing;
    first = std::min(first, i);
    if (difference > largest) largest = difference, largestAt = i;
  }
  std::map<std::string, std::string> figures = {
      {"samples compared", std::to_string(compared)},
      {"samples that differ", std::to_string(differing)},
  };
  if (differing == 0) return figures;
  auto values = [&](size_t i) { return std::to_string(a[i]) + " and " + std::to_string(b[i]); };
  figures["first difference"] = OnPage(first) + ": " + values(first);
  figures["largest difference"] =
      std::to_string(largest) + " at " + OnPage(largestAt) + ": " + values(largestAt);
  return figures;
}

TEST(PageCompareTest, FiguresAreAnIndependentCount) {
  std::vector<uint8_t> noise = Noise(kLength, 1);
  noise[100'000] = noise[140'000] = 0;
  std::vector<uint8_t> oneInSecondBlock = noise;
  oneInSecondBlock[70'000] ^= 0x40;
  std::vector<uint8_t> atZero = noise;
  atZero[0] ^= 1;
  // Small changes all over and a larger one, then the largest twice: first
  // in the second block, then in the third.
  std::vector<uint8_t> many = noise;
  for (size_t i = 5; i < kLength; i += 97) many[i] = static_cast<uint8_t>(many[i] ^ 3);
  many[90'000] = static_cast<uint8_t>(noise[90'000] ^ 0x70);
  many[100'000] = many[140'000] = 255;
  std::vector<uint8_t> all = noise;
  for (uint8_t& sample : all) sample ^= 1;
  std::vector<uint8_t> shorter(noise.begin(), noise.end() - 1000);
  // The same samples after a chunk of another kind, and in a file that holds
  // less than its chunk declares.
  std::vector<uint8_t> later = WavHeaderBytes();
  AppendChunk(later, "LIST", 4, {'I', 'N', 'F', 'O'});
  AppendChunk(later, "data", kLength, noise);
  std::vector<uint8_t> cut = CanonicalWav(noise);
  cut.resize(cut.size() - 10);

  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> held;  // the samples the second file holds
    int status;
    std::map<std::string, std::string> facts;  // the lines of what differs
  } table[] = {
      {"the same", CanonicalWav(noise), noise, kPageExitOk, {}},
      {"one sample", CanonicalWav(oneInSecondBlock), oneInSecondBlock, kPageExitDifferent, {}},
      {"the first sample", CanonicalWav(atZero), atZero, kPageExitDifferent, {}},
      {"many", CanonicalWav(many), many, kPageExitDifferent, {}},
      {"all of them", CanonicalWav(all), all, kPageExitDifferent, {}},
      {"in length",
       CanonicalWav(shorter),
       shorter,
       kPageExitDifferent,
       {{"data length", "150000 and 149000"}, {"bytes present", "150000 and 149000"}}},
      {"in rate",
       CanonicalWav(noise, {.rate = 8000}),
       noise,
       kPageExitDifferent,
       {{"sample rate", "11025 and 8000"}}},
      {"in data start", later, noise, kPageExitOk, {{"data start", "44 and 56"}}},
      {"held short of the length declared",
       cut,
       std::vector<uint8_t>(noise.begin(), noise.end() - 10),
       kPageExitDifferent,
       {{"bytes present", "150000 and 149990"}}},
  };
  const std::string first = WriteTempFile(CanonicalWav(noise));
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string second = WriteTempFile(row.file);
    EXPECT_EQ(RunCompare({"-S"}, second + ".txt", first, second), row.status);
    std::map<std::string, std::string> expected = Counted(noise, row.held);
    expected.insert(row.facts.begin(), row.facts.end());
    EXPECT_EQ(Figures(ReadWhole(second + ".txt")), expected);
  }
}

TEST(PageCompareTest, AFileThatFailsACheckIsNamed) {
  const std::string good = WriteTempFile(CanonicalWav(Noise(1000, 2)));
  const std::string wide = WriteTempFile(CanonicalWav(Noise(1000, 2), {.bits = 16}));
  EXPECT_EQ(RunCompare({"-S"}, good + ".txt", good, wide), kPageExitFailedCheck);
  EXPECT_EQ(RunCompare({"-S"}, good + ".txt", wide, good), kPageExitFailedCheck);
  EXPECT_FALSE(std::ifstream(good + ".txt").good());
}

// The page with both files: the first one's frame as ever, the second one's
// samples over it in light cyan, light red marks under the columns that
// differ; by default the page of the first difference.
TEST(PageCompareTest, PictureDrawsTheSecondOverTheFirstAndMarksTheColumns) {
  constexpr int kLightCyan = 11, kLightRed = 12;
  const std::vector<uint8_t> samples = Noise(2000, 3);
  std::vector<uint8_t> changed = samples;
  changed[1300] ^= 0x80;
  changed[1500] ^= 0x80;
  const std::vector<uint8_t> shorter(samples.begin(), samples.begin() + 1500);
  std::vector<int> pastItsEnd;  // of the page from 1280
  for (int column = 1500 - 1280; column < 640; ++column) pastItsEnd.push_back(column);
  const std::string first = WriteTempFile(CanonicalWav(samples));
  const struct {
    const char* name;
    std::vector<uint8_t> held;
    std::vector<std::string> arguments;
    int page;
    std::vector<int> marked;
  } table[] = {
      {"two samples changed", changed, {}, 1280, {20, 220}},
      {"the page asked for", changed, {"-p", "1000"}, 1000, {300, 500}},
      {"a page the second file ends on", shorter, {"-p", "1280"}, 1280, pastItsEnd},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string second = WriteTempFile(CanonicalWav(row.held));
    EXPECT_EQ(RunCompare(row.arguments, second + ".png", first, second), kPageExitDifferent);
    const DecodedPng both = DecodePalettedPng(ReadWhole(second + ".png"));
    // The first file's page alone, as the command draws it.
    std::vector<char*> argv;
    std::string words[] = {"tonplot-page", "-p",           std::to_string(row.page),
                           "-o",           first + ".png", first};
    for (std::string& word : words) argv.push_back(word.data());
    RunCaptured([&] { RunPageCommand(static_cast<int>(argv.size()), argv.data()); });
    const DecodedPng alone = DecodePalettedPng(ReadWhole(first + ".png"));
    ASSERT_EQ(both.error, "");
    ASSERT_EQ(both.pixels.size(), alone.pixels.size());

    for (int column = 0; column < 640; ++column) {
      const size_t position = static_cast<size_t>(row.page) + static_cast<size_t>(column);
      const bool isMarked =
          std::find(row.marked.begin(), row.marked.end(), column) != row.marked.end();
      EXPECT_EQ(both.pixels[375 * 640 + column], isMarked ? kLightRed : 0) << column;
      if (position < row.held.size()) {
        EXPECT_EQ(both.pixels[(240 - (row.held[position] - 128)) * 640 + column], kLightCyan)
            << column;
      }
      // Nothing else of the first file's frame changes but where the second
      // is drawn, the marks and the line that names it.
      for (int y = 0; y < 480; ++y) {
        const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(column);
        if (both.pixels[at] == alone.pixels[at]) continue;
        const bool plot = y >= 113 && y <= 368 && both.pixels[at] == kLightCyan;
        const bool marks = y >= 371 && y <= 380;
        const bool named = y >= 384 && y < 392;
        ASSERT_TRUE(plot || marks || named) << column << "," << y;
      }
    }
    if (HasFailure()) SaveFrameOfFailedTest(both.pixels.data());
  }
}

// The whole file's columns of a pair counted plainly: a column differs where
// a sample of the first file's under it differs or is not in the second,
// and the last one where the second goes on past the first's end.
struct CountedColumns {
  std::vector<ColumnExtremes> second;
  std::vector<bool> differing;
};

CountedColumns CountColumns(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const auto count = static_cast<int64_t>(a.size());
  CountedColumns counted{std::vector<ColumnExtremes>(640), std::vector<bool>(640)};
  for (int c = 0; c < 640; ++c) {
    const int64_t start = ColumnStart(count, 640, c);
    const int64_t end = std::max(start + 1, c + 1 < 640 ? ColumnStart(count, 640, c + 1) : count);
    for (int64_t i = start; i < end && i < count; ++i) {
      if (static_cast<size_t>(i) >= b.size() || a[i] != b[i]) counted.differing[c] = true;
      if (static_cast<size_t>(i) >= b.size()) continue;
      counted.second[c].minimum = std::min(counted.second[c].minimum, b[i]);
      counted.second[c].maximum = std::max(counted.second[c].maximum, b[i]);
    }
  }
  if (b.size() > a.size()) counted.differing[639] = true;
  return counted;
}

struct ColumnPair {
  const char* name;
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
};

std::vector<ColumnPair> ColumnPairs() {
  const std::vector<uint8_t> noise = Noise(kLength, 4);
  std::vector<uint8_t> one = noise;
  one[70'000] ^= 0x40;
  // Changes under a few columns, and one in each column's first and last
  // samples (234 or 235 a column).
  std::vector<uint8_t> many = noise;
  for (size_t i = 20'000; i < 22'000; i += 7) many[i] ^= 3;
  many[ColumnStart(kLength, 640, 300)] ^= 1;
  many[ColumnStart(kLength, 640, 401) - 1] ^= 1;
  const std::vector<uint8_t> shorter(noise.begin(), noise.end() - 1000);
  std::vector<uint8_t> longer = noise;
  longer.push_back(0);
  const std::vector<uint8_t> few = Noise(300, 5);
  std::vector<uint8_t> fewChanged = few;
  fewChanged[150] ^= 0x10;
  return {{"the same", noise, noise},
          {"one sample", noise, one},
          {"many", noise, many},
          {"the second shorter", noise, shorter},
          {"the second longer", noise, longer},
          {"fewer samples than columns", few, fewChanged},
          {"an empty first", {}, few}};
}

TEST(ColumnComparisonTest, EqualsAPlainCountOverAnyBlocks) {
  std::mt19937 random(6);
  for (const ColumnPair& pair : ColumnPairs()) {
    SCOPED_TRACE(pair.name);
    const auto firstCount = static_cast<int64_t>(pair.first.size());
    ColumnComparison columns(firstCount, static_cast<int64_t>(pair.second.size()), 640);
    for (size_t at = 0; at < pair.first.size();) {
      const size_t block = std::min<size_t>(pair.first.size() - at, 1 + random() % 5000);
      const size_t held = std::min(block, pair.second.size() - std::min(at, pair.second.size()));
      columns.Add(pair.first.data() + at, pair.second.data() + at, block, held);
      at += block;
    }
    const CountedColumns counted = CountColumns(pair.first, pair.second);
    EXPECT_TRUE(columns.Second() == counted.second);
    EXPECT_EQ(columns.Differing(), counted.differing);
  }
}

// The whole file with both: the first file's picture as ever, the second's
// columns over it in light cyan, light red marks under the columns that
// differ, and how many under the page marks.
TEST(PageCompareTest, WholePictureMarksTheColumnsThatDiffer) {
  constexpr int kLightRed = 12;
  for (const ColumnPair& pair : ColumnPairs()) {
    if (pair.first.empty()) continue;
    SCOPED_TRACE(pair.name);
    const std::string first = WriteTempFile(CanonicalWav(pair.first));
    const std::string second = WriteTempFile(CanonicalWav(pair.second));
    const bool same = pair.first == pair.second;
    EXPECT_EQ(RunCompare({"-w"}, second + ".png", first, second),
              same ? kPageExitOk : kPageExitDifferent);
    const DecodedPng both = DecodePalettedPng(ReadWhole(second + ".png"));
    std::string words[] = {"tonplot-page", "-w", "-o", first + ".png", first};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    RunCaptured([&] { RunPageCommand(static_cast<int>(argv.size()), argv.data()); });
    const DecodedPng alone = DecodePalettedPng(ReadWhole(first + ".png"));
    ASSERT_EQ(both.error, "");
    ASSERT_EQ(both.pixels.size(), alone.pixels.size());

    const std::vector<bool> differing = CountColumns(pair.first, pair.second).differing;
    for (int column = 0; column < 640; ++column) {
      // Between the page marks' ticks and their labels.
      EXPECT_EQ(both.pixels[376 * 640 + column], differing[column] ? kLightRed : 0) << column;
      for (int y = 0; y < 480; ++y) {
        const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(column);
        if (both.pixels[at] == alone.pixels[at]) continue;
        const bool band = y >= 113 && y <= 368;
        const bool marks = y >= 371 && y <= 380;
        const bool named = y >= 410 && y < 418;
        ASSERT_TRUE(band || marks || named) << column << "," << y;
      }
    }
    if (HasFailure()) SaveFrameOfFailedTest(both.pixels.data());
  }
}

}  // namespace
