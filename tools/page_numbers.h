// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The inspected file's samples as numbers: one line for each sample of a
// range, and a summary of the whole data as the bytes really present give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// How many positions of samples at 0 and at 255 the summary lists.
constexpr size_t kListedPositions = 5;

/// What the summary says of the samples, gathered a block at a time.
struct SampleSummary {
  int64_t count = 0;
  uint8_t minimum = 255;
  uint8_t maximum = 0;
  int64_t sum = 0;
  int64_t atZero = 0;
  int64_t atFull = 0;
  std::vector<int64_t> firstAtZero;  // up to kListedPositions positions
  std::vector<int64_t> firstAtFull;  //
  uint8_t first = 0;
  uint8_t last = 0;
  int64_t longestRun = 0;  // the first longest run of one value
  int64_t longestRunStart = 0;
  uint8_t longestRunValue = 0;
  int64_t runStart = 0;  // the run the last sample belongs to
  bool operator==(const SampleSummary&) const = default;
};

/// Adds the next samples, in the order of their positions.
void AddSamples(SampleSummary& summary, const uint8_t* samples, size_t count);

/// Where the data lies in the file and how much of it the file holds.
struct DataExtent {
  int64_t start;           // the first sample's offset
  int32_t reportedLength;  // the length as the report prints it
  int64_t present;         // of the samples the viewer pages over, those in the file
  int64_t after;           // the bytes after those
};

/// A sample's position with the page and column the viewer shows it in:
/// "1500 (page 1280 column 220)".
std::string PositionOnPage(int64_t position);

/// The extent of the inspected file's data.
DataExtent InspectedExtent();

/// Hands every sample of the extent's present data to `take`, in the order
/// of their positions, a block at a time.
void ReadPresentData(const DataExtent& extent,
                     const std::function<void(const uint8_t*, size_t)>& take);

/// The summary's lines, "name: value" each.
std::string SummaryText(const DataExtent& extent, const SampleSummary& summary);

/// Writes the column heads and one line per sample from `from` on, `count`
/// at most, of those the file holds, a few thousand lines at a time as they
/// are made; false as soon as `write` is.
bool WriteSampleLines(int64_t from, int64_t count,
                      const std::function<bool(std::string_view)>& write);

/// The summary of the inspected file's data, reading all of it.
std::string InspectedSummary();
