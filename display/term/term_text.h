// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Terminal text the encoders write around and over the frame: cursor moves,
// numbers, and the frame's texts in their colours where the frame's own
// glyphs are not legible or the text runs past the frame's right edge. The
// texts come from outside (the file name): what they hold is shown, never
// obeyed.
#pragma once

#include <string>
#include <vector>

#include "display/term/term_colour.h"
#include "display/term/term_layout.h"
#include "screen/shown_text.h"

/// True when the locale the environment names (the first set of LC_ALL,
/// LC_CTYPE, LANG; any may be nullptr) has UTF-8 text.
bool Utf8Locale(const char* lcAll, const char* lcCtype, const char* lang);

/// How a text's cells are shown in a terminal whose text is UTF-8 or not
/// and which can draw the box or not (TermSetup): each as the character the
/// frame's font draws, where the text is UTF-8; the others as the box
/// U+25A1, where it can be drawn; every other cell as '?'.
constexpr ShownAs TextShownAs(bool utf8, bool boxed) {
  return !utf8 ? ShownAs::kCellsAscii : boxed ? ShownAs::kCellsBoxed : ShownAs::kCellsLetters;
}

/// Appends the number in decimal.
void AppendNumber(std::string* out, long value);

/// Appends the move of the cursor to a cell (from 0).
void AppendCursorTo(std::string* out, int col, int row);

/// Appends the frame's texts, as PlaceFrameTexts placed them, as terminal text
/// where the frame's own are not legible at its size; nothing where they are.
/// With barsInImage the image under the texts shows their bars (it lies above
/// the cells' backgrounds), and inside the frame they are written without a
/// background, but in the cell row the image ends inside. A text placed as
/// one in `shown` is on the screen already and is left out.
void AppendFrameTexts(const std::vector<PlacedText>& placed, const std::vector<PlacedText>& shown,
                      const FramePlace& place, TermColours colours, ShownAs shownAs,
                      bool barsInImage, std::string* out);
