// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Terminal text the encoders write around and over the frame: cursor moves,
// numbers, and the frame's texts in their colours where the frame's own
// glyphs are not legible or the text runs past the frame's right edge.
#pragma once

#include <string>
#include <vector>

#include "display/term/term_colour.h"
#include "display/term/term_layout.h"

/// Appends the number in decimal.
void AppendNumber(std::string* out, long value);

/// Appends the move of the cursor to a cell (from 0).
void AppendCursorTo(std::string* out, int col, int row);

/// Appends the frame's texts as terminal text where the frame's own are not
/// legible at its size; nothing where they are. With barsInImage the image
/// under the texts shows their bars (it lies above the cells' backgrounds),
/// and inside the frame they are written without a background.
void AppendFrameTexts(const std::vector<FrameText>& texts, const FramePlace& place,
                      TermColours colours, bool barsInImage, std::string* out);
