// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Two files compared sample by sample, as after a conversion, a resampling or
// an extraction: which samples changed, by how much and where in the viewer;
// and the second file drawn over the first one's page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/page_numbers.h"
#include "tools/page_whole.h"

/// What the comparison says of the samples both files hold, gathered a block
/// at a time.
struct SampleComparison {
  int64_t compared = 0;
  int64_t differing = 0;
  int64_t firstAt = -1;  // the first position that differs; -1 for none
  uint8_t firstValues[2] = {};
  int largest = 0;         // the largest difference either way
  int64_t largestAt = -1;  // the first position where it is
  uint8_t largestValues[2] = {};
};

/// Adds the next samples of both files, in the order of their positions.
void CompareSamples(SampleComparison& comparison, const uint8_t* first, const uint8_t* second,
                    size_t count);

/// A file's side of the comparison.
struct ComparedFile {
  DataExtent extent;
  int32_t sampleRate;
};

/// True when both files hold the same samples at the same rate.
bool SameSound(const ComparedFile& first, const ComparedFile& second,
               const SampleComparison& comparison);

/// The comparison's lines, "name: value" each, the two files' values in their
/// order; the data's start, length and rate only where they differ.
std::string ComparisonText(const ComparedFile& first, const ComparedFile& second,
                           const SampleComparison& comparison);

/// What the whole file's picture shows of the second file beside the first:
/// its extremes under the first file's columns, and the columns in which a
/// sample differs or only one of the files holds samples, as the samples are
/// handed over in the order of their positions, a block at a time.
class ColumnComparison {
 public:
  ColumnComparison(int64_t firstCount, int64_t secondCount, int columns);
  /// Takes the first file's next `count` samples and the second's at the
  /// same positions, of which it holds the first `held`.
  void Add(const uint8_t* first, const uint8_t* second, size_t count, size_t held);
  const std::vector<ColumnExtremes>& Second() const { return second_.Columns(); }
  const std::vector<bool>& Differing() const { return differing_; }

 private:
  int64_t count_;
  int64_t position_ = 0;
  ColumnCounter second_;
  std::vector<bool> differing_;
};

/// Compares the inspected file's data (the first file) with the second's,
/// read through its descriptor, both whole; and, given `columns`, fills them
/// in the same pass from all of the first file's samples.
SampleComparison CompareWithInspected(const ComparedFile& second, int secondFd,
                                      ColumnComparison* columns = nullptr);

/// Draws the second file's samples over the page the screen shows from the
/// position, in a colour of their own, and marks the columns that differ
/// below the plot; its path goes under them.
void DrawSecondFile(const std::string& path, const ComparedFile& second, int secondFd,
                    int32_t position);

/// Draws the second file's columns over the whole file's picture of the
/// first, in the colour and with the marks of the page's comparison; its
/// path goes under the page marks.
void DrawSecondWhole(const std::string& path, const ColumnComparison& columns, int8_t level);
