// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The whole of the inspected file's data at a glance: every sample counted
// into the columns of a picture, the smallest and the largest under each,
// drawn in the viewer's frame with its pages marked, or alone, filling a
// thumbnail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The smallest and the largest sample under one column; a column no sample
/// falls in has minimum > maximum.
struct ColumnExtremes {
  uint8_t minimum = 255;
  uint8_t maximum = 0;
  bool operator==(const ColumnExtremes&) const = default;
};

/// The first of `count` samples that column `column` of `columns` shows: the
/// samples spread evenly, each column at least one where there are fewer
/// samples than columns.
int64_t ColumnStart(int64_t count, int columns, int column);

/// The column of `columns` that shows sample `position` of `count`.
int ColumnOf(int64_t count, int columns, int64_t position);

/// The extremes of the samples under each column, as `count` samples are
/// handed over in the order of their positions, a block at a time.
class ColumnCounter {
 public:
  ColumnCounter(int64_t count, int columns);
  /// Takes the next samples.
  void Add(const uint8_t* samples, size_t length);
  const std::vector<ColumnExtremes>& Columns() const { return columns_; }

 private:
  int64_t count_;
  int64_t position_ = 0;
  int column_ = 0;
  int64_t columnEnd_;
  std::vector<ColumnExtremes> columns_;
};

/// The extremes under each of `columns` columns of the inspected file's data
/// that the file holds, reading all of it.
std::vector<ColumnExtremes> InspectedColumnExtremes(int columns);

/// Draws the viewer's frame for the whole of the inspected file's data,
/// without its samples: the information bar, a status line, the band and
/// its frame lines, and the pages marked below it by the positions -p takes.
/// False when there is no memory for the screen.
bool DrawWholeFrame(int8_t level);

/// Marks below the band the pages of `count` samples over the screen's
/// columns, by the positions -p takes, and says so under them.
void DrawPageMarks(int64_t count);

/// Draws one file's columns (kScreenWidth of them) into the band in the
/// colour, then the centre line and the sampling-level marker over them, so
/// that another file's columns can be drawn over the first's.
void DrawColumnExtremes(const std::vector<ColumnExtremes>& columns, uint8_t colour, int8_t level);

/// The columns (one a pixel column) as a PNG thumbnail `height` pixels high:
/// the band alone, from sample 255 at the top row to 0 at the bottom, in the
/// frame's colours, with no text.
std::string ThumbnailPng(const std::vector<ColumnExtremes>& columns, int height);
