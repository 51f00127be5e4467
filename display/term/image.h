// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The frame as a PNG image for the terminals that take whole images: kitty's
// graphics protocol and iTerm2's inline images, at the size the layout gives,
// so the terminal never scales it.
#pragma once

#include <cstdint>
#include <string>

#include "display/term/term_layout.h"

/// Appends the cursor's move to the frame's first cell and the frame (colour
/// numbers, row by row) as a kitty image, replacing the one shown before.
void EncodeKitty(const uint8_t* frame, const FramePlace& place, std::string* out);

/// Appends the image's rows [firstRow, endRow) of the frame, written over the
/// same rows of the kitty image EncodeKitty showed.
void EncodeKittyRows(const uint8_t* frame, const FramePlace& place, int firstRow, int endRow,
                     std::string* out);

/// Appends the cursor's move to the frame's first cell and the frame as an
/// iTerm2 inline image.
void EncodeIterm2(const uint8_t* frame, const FramePlace& place, std::string* out);
