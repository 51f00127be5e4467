// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Two files compared sample by sample, as after a conversion, a resampling or
// an extraction: which samples changed, by how much and where in the viewer;
// and the second file drawn over the first one's page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/page_numbers.h"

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

/// Compares the inspected file's data (the first file) with the second's,
/// read through its descriptor, both whole.
SampleComparison CompareWithInspected(const ComparedFile& second, int secondFd);

/// Draws the second file's samples over the page the screen shows from the
/// position, in a colour of their own, and marks the columns that differ
/// below the plot; its path goes under them.
void DrawSecondFile(const std::string& path, const ComparedFile& second, int secondFd,
                    int32_t position);
