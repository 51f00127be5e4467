// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Turning the 640x480 frame into the bytes a terminal draws it from, in the
// mode chosen for the terminal: block symbols, sixel, kitty or iTerm2 images,
// with the frame's texts as terminal text where its own are not legible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/term/image.h"
#include "display/term/symbols.h"
#include "display/term/term_colour.h"
#include "display/term/term_detect.h"
#include "display/term/term_layout.h"
#include "screen/shown_text.h"

/// How and where frames are drawn in one terminal, and what it shows of the
/// last one: each frame is sent as what changed since then.
struct TermEncoder {
  TermMode mode = kTermSymbols;
  TermColours colours = kColoursDirect;
  FramePlace place = {};
  ShownAs textShownAs = ShownAs::kCellsBoxed;  // how the texts' cells are written
  long kittyImageId = kViewKittyImageId;       // the kitty image each frame replaces
  // Block symbols: the cells last sent.
  std::optional<SymbolScreen> symbols;
  // The frame last encoded, as prepared for the terminal (empty: none since
  // the layout was set or the screen forgotten).
  std::vector<uint8_t> prepared;
  // The image modes: the texts written over the image.
  std::vector<PlacedText> shownTexts;
  ImageScratch scratch;
};

/// Sets how and where frames are drawn, on a screen just cleared; the next
/// frame is sent whole.
void SetTermLayout(TermEncoder* encoder, TermMode mode, TermColours colours,
                   const FramePlace& place);

/// Appends the bytes that bring the terminal from the last frame to this one
/// (colour numbers, row by row); the texts are shown as terminal text where the
/// frame's own are not legible.
void EncodeTermFrame(TermEncoder* encoder, const uint8_t* frame,
                     const std::vector<FrameText>& texts, std::string* out);

/// Sends the whole frame next time, as after the screen was cleared.
void ForgetTermScreen(TermEncoder* encoder);

/// Which of the 480 rows differ between two frames.
std::vector<bool> ChangedFrameRows(const uint8_t* before, const uint8_t* after);

/// Image rows [first, end).
struct ImageRows {
  int first, end;

  bool operator==(const ImageRows&) const = default;
};

/// The runs of rows of the frame resampled to the height (as ResampleRows
/// makes them) that show a frame row marked changed (one flag per frame row),
/// each widened to whole units of `unit` rows from the image's top and cut at
/// its bottom: a cell's height, for an image that must start at a cell.
std::vector<ImageRows> ChangedImageRows(const std::vector<bool>& frameRowChanged, int height,
                                        int unit);

/// Frees what SetTermLayout made.
void ReleaseTermLayout(TermEncoder* encoder);
