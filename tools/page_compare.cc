// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_compare.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graph/graph.h"
#include "os/file.h"
#include "screen/framebuffer.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

constexpr CodeLocation kSizeAt = {0x0004, 0x0010};
constexpr CodeLocation kSeekAt = {0x0004, 0x0020};
constexpr CodeLocation kReadAt = {0x0004, 0x0028};
constexpr CodeLocation kSecondReadAt = {0x0004, 0x0030};

// 65,536 bytes make 1,024 rounds of kLanes, so a full block that differs takes four passes of 255
// rounds and a last one of 4.
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kLanes = 64;
constexpr size_t kMostRounds = 255;

constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
// Sample 128 lies on this row: 255 comes out at row 113 and 0 at row 368, which leaves the marks
// below clear of the curve.
constexpr int kCentreRow = 240;
// Under the plot's lower frame row, above the information bar.
constexpr int kMarkTop = 371;
constexpr int kMarkBottom = 380;
constexpr int kPathRow = 384;
// Under the whole file's page marks and their caption.
constexpr int kWholePathRow = 410;

int Difference(uint8_t a, uint8_t b) {
  return std::abs(int{a} - int{b});
}

void DrawComparedWith(const std::string& path, int marked, int row) {
  SetColor(kLightCyan);
  OutTextXY(5, row,
            "Compared with: " + path + ", " + std::to_string(marked) +
                (marked == 1 ? " column differs" : " columns differ"));
}

}  // namespace

// Positions are not passed in: they follow from the samples already compared, so blocks must come
// in order and without gaps. A count of 0 changes nothing.
void CompareSamples(SampleComparison& comparison, const uint8_t* first, const uint8_t* second,
                    size_t count) {
  // Taken before the total grows, as the position of this block's first sample. The total grows
  // before the early return below, so that equal blocks count as compared too.
  const int64_t base = comparison.compared;
  comparison.compared += static_cast<int64_t>(count);
  // Most blocks of two versions of a sound are the same: memcmp tells at the
  // speed of memory, and only a block that differs is counted.
  if (std::memcmp(first, second, count) == 0) return;
  // A count and a largest difference for each of a vector's lanes of bytes,
  // in loops of fixed length, which the compiler vectorises at -O2 as well;
  // a lane's count of 255 rounds at most still fits its byte.
  int64_t differing = 0;
  int largest = 0;
  size_t next = 0;
  while (count - next >= kLanes) {
    // Both arrays start from zero in each pass and are folded into the wider totals after it,
    // before a lane's count could wrap.
    uint8_t counts[kLanes] = {};
    uint8_t largests[kLanes] = {};
    for (size_t round = 0; round < kMostRounds && count - next >= kLanes; ++round, next += kLanes) {
      for (size_t lane = 0; lane < kLanes; ++lane) {
        const uint8_t a = first[next + lane];
        const uint8_t b = second[next + lane];
        // The smaller is taken from the larger so that the result fits a byte: 10 and 250 give 240
        // in either order.
        const uint8_t difference = static_cast<uint8_t>(std::max(a, b) - std::min(a, b));
        counts[lane] = static_cast<uint8_t>(counts[lane] + (a != b));
        largests[lane] = std::max(largests[lane], difference);
      }
    }
    for (size_t lane = 0; lane < kLanes; ++lane) {
      differing += counts[lane];
      largest = std::max<int>(largest, largests[lane]);
    }
  }
  // The fewer than kLanes samples left over, or the whole block if it is shorter than that.
  for (; next < count; ++next) {
    const int difference = Difference(first[next], second[next]);
    differing += difference != 0;
    largest = std::max(largest, difference);
  }
  comparison.differing += differing;
  auto note = [&](size_t i, int64_t* at, uint8_t* values) {
    *at = base + static_cast<int64_t>(i);
    values[0] = first[i];
    values[1] = second[i];
  };
  // Set once, by the first block that differs. The search needs no bound: memcmp has already found
  // a difference in this block.
  if (comparison.firstAt < 0) {
    size_t i = 0;
    while (first[i] == second[i]) ++i;
    note(i, &comparison.firstAt, comparison.firstValues);
  }
  // Strictly larger, so a later block that only equals the largest keeps the earlier position:
  // with 255 at both 100,000 and 140,000, the first is reported. The search ends because this
  // block itself holds the new largest.
  if (largest > comparison.largest) {
    comparison.largest = largest;
    size_t i = 0;
    while (Difference(first[i], second[i]) != largest) ++i;
    note(i, &comparison.largestAt, comparison.largestValues);
  }
}

// The count covers only the samples both files hold, so a shorter file that agrees as far as it
// goes is told apart by the bytes present. Where the data starts and the length its header reports
// play no part.
bool SameSound(const ComparedFile& first, const ComparedFile& second,
               const SampleComparison& comparison) {
  return comparison.differing == 0 && first.extent.present == second.extent.present &&
         first.sampleRate == second.sampleRate;
}

std::string ComparisonText(const ComparedFile& first, const ComparedFile& second,
                           const SampleComparison& comparison) {
  std::string lines;
  auto line = [&lines](const char* name, const std::string& value) {
    lines += std::string(name) + ": " + value + "\n";
  };
  auto both = [&line](const char* name, int64_t a, int64_t b) {
    if (a != b) line(name, std::to_string(a) + " and " + std::to_string(b));
  };
  both("data start", first.extent.start, second.extent.start);
  both("data length", first.extent.reportedLength, second.extent.reportedLength);
  both("bytes present", first.extent.present, second.extent.present);
  both("sample rate", first.sampleRate, second.sampleRate);
  line("samples compared", std::to_string(comparison.compared));
  line("samples that differ", std::to_string(comparison.differing));
  // Without a difference the positions are still -1 and the values unset, so their lines are left
  // out.
  if (comparison.firstAt < 0) return lines;
  auto values = [](const uint8_t* pair) {
    return std::to_string(pair[0]) + " and " + std::to_string(pair[1]);
  };
  line("first difference",
       PositionOnPage(comparison.firstAt) + ": " + values(comparison.firstValues));
  line("largest difference", std::to_string(comparison.largest) + " at " +
                                 PositionOnPage(comparison.largestAt) + ": " +
                                 values(comparison.largestValues));
  return lines;
}

// Needs at least one column when the second file is the longer, as the last one is marked here.
ColumnComparison::ColumnComparison(int64_t firstCount, int64_t secondCount, int columns)
    : count_(firstCount), second_(firstCount, columns), differing_(static_cast<size_t>(columns)) {
  // The second file's samples past the first's end belong to no column: the
  // last one tells of them.
  if (secondCount > firstCount) differing_.back() = true;
}

// A column may span blocks, so the walk starts at the one that holds position_, perhaps begun by
// the previous call, and stops at the first that starts past this block.
void ColumnComparison::Add(const uint8_t* first, const uint8_t* second, size_t count, size_t held) {
  second_.Add(second, held);
  const int columns = static_cast<int>(differing_.size());
  const int64_t end = position_ + static_cast<int64_t>(count);
  for (int column = ColumnOf(count_, columns, position_); column < columns; ++column) {
    const int64_t start = ColumnStart(count_, columns, column);
    if (start >= end) break;
    // A mark is never taken back, so later blocks need not compare that column again.
    if (differing_[column]) continue;
    const int64_t columnEnd = column + 1 < columns
                                  ? std::max(start + 1, ColumnStart(count_, columns, column + 1))
                                  : count_;
    // The column's range cut to this block, as offsets into it: for a column from 100 to 334 and a
    // block that starts at 200 and goes on past 334, at is 0 and to is 134.
    const auto at = static_cast<size_t>(std::max(start, position_) - position_);
    const auto to = static_cast<size_t>(std::min(end, columnEnd) - position_);
    // The test of held comes first, so memcmp never reads past the second file's samples; a column
    // that reaches beyond them differs in any case.
    differing_[column] = to > held || std::memcmp(first + at, second + at, to - at) != 0;
  }
  position_ = end;
}

SampleComparison CompareWithInspected(const ComparedFile& second, int secondFd,
                                      ColumnComparison* columns) {
  const DataExtent first = InspectedExtent();
  SampleComparison comparison;
  SeekDataFile(first.start, kSeekAt);
  // Static keeps these 128 KiB off the stack; the buffers are shared between calls, so two must
  // not run at once.
  static uint8_t blocks[2][kBlockSize];
  // The figures are of the samples both files hold, the columns of all the
  // first file's.
  const int64_t both = std::min(first.present, second.extent.present);
  const int64_t end = columns ? first.present : both;
  for (int64_t position = 0; position < end;) {
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(end - position, kBlockSize));
    const size_t got = ReadDataFileUpTo(blocks[0], wanted, kReadAt);
    if (got == 0) break;
    // The second file is asked for no more than the first just gave. With 150,000 samples against
    // 149,000, the third block starts at 131,072, got is 18,928 and held 17,928; the last 1,000
    // samples only mark columns.
    const size_t held = position < both
                            ? ReadReleasedFileAt(secondFd, blocks[1],
                                                 static_cast<size_t>(std::min<int64_t>(
                                                     static_cast<int64_t>(got), both - position)),
                                                 second.extent.start + position, kSecondReadAt)
                            : 0;
    CompareSamples(comparison, blocks[0], blocks[1], held);
    if (columns) columns->Add(blocks[0], blocks[1], got, held);
    position += static_cast<int64_t>(got);
  }
  return comparison;
}

// Expects the first file's page on the screen and its samples in PageBuffer, which the marks are
// worked out from.
void DrawSecondFile(const std::string& path, const ComparedFile& second, int secondFd,
                    int32_t position) {
  // As the page itself: whatever the file holds from the position on is drawn.
  const int64_t firstHeld = DataFileSize(kSizeAt) - (int64_t{gDataRegion.dataStart} + position);
  // Past the first file's end the difference is negative and becomes 0, so every sample of the
  // second is then marked.
  const size_t firstCount = static_cast<size_t>(std::clamp<int64_t>(firstHeld, 0, kPageSamples));
  uint8_t samples[kPageSamples];
  const size_t count = ReadReleasedFileAt(secondFd, samples, kPageSamples,
                                          second.extent.start + position, kSecondReadAt);

  SetLineStyle(SolidLn, 0, 0);
  SetColor(kLightCyan);
  for (size_t i = 0; i < count; ++i) {
    const int column = static_cast<int>(i);
    const int row = kCentreRow - (samples[i] - 128);
    // The first sample has no predecessor: its line starts and ends on its own row in column 0.
    const int before = i == 0 ? row : kCentreRow - (samples[i - 1] - 128);
    Line(std::max(column - 1, 0), before, column, row);
  }
  SetColor(kLightRed);
  int marked = 0;
  // Runs to the longer of the two, so columns only one file reaches are marked too: 220 samples
  // against a full page of 640 that agree so far give 420 marks.
  for (size_t i = 0; i < std::max(count, firstCount); ++i) {
    if (i < count && i < firstCount && samples[i] == PageBuffer[i]) continue;
    const int column = static_cast<int>(i);
    Line(column, kMarkTop, column, kMarkBottom);
    ++marked;
  }
  DrawComparedWith(path, marked, kPathRow);
}

// Expects columns to have been filled by a complete pass over the first file; a column's index is
// also its x on the screen.
void DrawSecondWhole(const std::string& path, const ColumnComparison& columns, int8_t level) {
  DrawColumnExtremes(columns.Second(), kLightCyan, level);
  SetLineStyle(SolidLn, 0, 0);
  SetColor(kLightRed);
  const std::vector<bool>& differing = columns.Differing();
  for (size_t column = 0; column < differing.size(); ++column) {
    const int x = static_cast<int>(column);
    if (differing[column]) Line(x, kMarkTop, x, kMarkBottom);
  }
  // The page marks again, over those, so that their positions stay readable.
  DrawPageMarks(InspectedExtent().present);
  DrawComparedWith(path, static_cast<int>(std::count(differing.begin(), differing.end(), true)),
                   kWholePathRow);
}
