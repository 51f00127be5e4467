// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The frame as a PNG image for the terminals that take whole images: kitty's
// graphics protocol and iTerm2's inline images, at the size the layout gives,
// so the terminal never scales it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/term/term_layout.h"

/// zlib at its fastest level, as the PNG encoder's compressor (screen/png.h).
const uint8_t* ZlibCompress(const uint8_t* raw, size_t length, size_t* streamLength);

/// The id the view's kitty image is shown under (ids go from 1 to
/// 4294967295). A picture left on the screen takes an id of its own, so that
/// a later one does not replace it.
constexpr long kViewKittyImageId = 31;

/// Appends the cursor's move to the frame's first cell and the frame (colour
/// numbers, row by row) as a kitty image under the id, replacing the one shown
/// before under it.
void EncodeKitty(const uint8_t* frame, const FramePlace& place, long imageId, ImageScratch* scratch,
                 std::string* out);

/// Appends the image's rows [firstRow, endRow) of the frame, written over the
/// same rows of the kitty image EncodeKitty showed under the id.
void EncodeKittyRows(const uint8_t* frame, const FramePlace& place, long imageId, int firstRow,
                     int endRow, ImageScratch* scratch, std::string* out);

/// Appends the cursor's move to the frame's first cell and the frame as an
/// iTerm2 inline image.
void EncodeIterm2(const uint8_t* frame, const FramePlace& place, ImageScratch* scratch,
                  std::string* out);
