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

/// The id kitty images are shown under from now on (1 to 4294967295; 31
/// until told otherwise). A picture left on the screen takes an id of its
/// own, so that a later one does not replace it.
void SetKittyImageId(long id);

/// Appends the cursor's move to the frame's first cell and the frame (colour
/// numbers, row by row) as a kitty image, replacing the one shown before
/// under the same id.
void EncodeKitty(const uint8_t* frame, const FramePlace& place, std::string* out);

/// Appends the image's rows [firstRow, endRow) of the frame, written over the
/// same rows of the kitty image EncodeKitty showed.
void EncodeKittyRows(const uint8_t* frame, const FramePlace& place, int firstRow, int endRow,
                     std::string* out);

/// Appends the cursor's move to the frame's first cell and the frame as an
/// iTerm2 inline image.
void EncodeIterm2(const uint8_t* frame, const FramePlace& place, std::string* out);
