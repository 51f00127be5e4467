// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The frame as a sixel image in the 16 VGA colours, one colour register per
// colour number, at the size and place the layout gives.
#pragma once

#include <cstdint>
#include <string>

#include "display/term/term_layout.h"

/// Appends the cursor's move to the frame's first cell and the sixel image of
/// the frame (colour numbers, row by row) at place.width x place.height.
void EncodeSixel(const uint8_t* frame, const FramePlace& place, ImageScratch* scratch,
                 std::string* out);

/// The same for the image's rows [firstRow, endRow) alone, as an image of
/// their own placed over them: firstRow is the first of a cell row.
void EncodeSixelRows(const uint8_t* frame, const FramePlace& place, int firstRow, int endRow,
                     ImageScratch* scratch, std::string* out);
