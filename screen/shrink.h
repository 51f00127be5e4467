// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Shrinking (or enlarging) the 640x480 frame to the size a display shows it
// at, so that thin lines survive: every target pixel takes the most important
// colour of the frame pixels it covers.
#pragma once

#include <cstdint>

/// How much a colour number matters when pixels are merged: the more, the
/// later the page draws it (the marker most, black least).
int ColourRank(uint8_t colour);

/// The frame resampled to width x height into out (width * height colour
/// numbers): each target pixel takes the most important colour among the
/// frame pixels it covers, so that no thin line is lost when it shrinks
/// (marker, centre line, frame lines, samples, before the bars and black).
/// Larger sizes repeat pixels.
void ResampleFrame(const uint8_t* frame, int width, int height, uint8_t* out);

/// Rows [firstRow, endRow) of the frame resampled to width x height, into out
/// ((endRow - firstRow) * width colour numbers): the same pixels ResampleFrame
/// gives those rows.
void ResampleRows(const uint8_t* frame, int width, int height, int firstRow, int endRow,
                  uint8_t* out);

/// Frame rows [first, end).
struct FrameRows {
  int first, end;
};

/// The frame rows that row y of the frame resampled to the height is made
/// from.
FrameRows ResampledRowSource(int y, int height);
