// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Where the frame goes in the terminal: fitting the 640x480 frame into the
// terminal's cells, and placing the frame's texts in those cells where they
// are written as terminal text. No input or output happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_seam.h"
#include "display/term/term_detect.h"

/// The terminal's size as TIOCGWINSZ reports it; pixel sizes are 0 when the
/// terminal reports none.
struct TermSize {
  int cols, rows;
  int pixelWidth, pixelHeight;
};

/// Where the frame is drawn: its cells and, in the pixel modes, its size.
struct FramePlace {
  int left, top;        // first cell column and row (from 0)
  int cols, rows;       // cells covered
  int width, height;    // the image's size in screen pixels (pixel modes)
  int cellPixelWidth;   // screen pixels per cell, reported or assumed
  int cellPixelHeight;  //
  bool textReadable;    // the frame's own 8x8 text is legible at this size
  int screenCols;       // the terminal's width in cells
};

/// The largest image side in screen pixels in the pixel modes, whatever the
/// terminal reports.
constexpr int kMaxImageSide = 4096;

/// Fits the frame into the terminal, keeping its 4:3 shape. In the pixel modes
/// a scale of one frame pixel to one or more screen pixels is a whole number,
/// so the frame is drawn exactly. An image is no larger than maxWidth x
/// maxHeight screen pixels where those are not 0.
FramePlace FitFrame(TermMode mode, const TermSize& size, int maxWidth = 0, int maxHeight = 0);

/// Room the image encoders reuse from one frame to the next: the frame's
/// rows at the image's size, and sixel's bits of each colour in a band.
struct ImageScratch {
  std::vector<uint8_t> sized;
  std::vector<uint8_t> bandBits;
};

/// How the frame is drawn at one size of the terminal.
struct FrameLayout {
  TermMode mode;
  FramePlace place;
};

/// The layout for the mode chosen for the terminal at this size: a sixel
/// image within the terminal's sixel limits, and block symbols inside tmux
/// where the texts would be written over a sixel image, which tmux drops.
FrameLayout LayOutFrame(TermMode chosen, Multiplexer multiplexer, const TermSize& size,
                        int sixelMaxWidth, int sixelMaxHeight);

/// The frame's column under the middle of a cell (from 0), or -1 where the
/// cell shows no part of the frame.
int FrameColumnAt(const FramePlace& place, PointerCell cell);

/// True when the image ends inside the cell row (a terminal row, from 0): the
/// cells' own backgrounds show below it.
bool ImageEndsInCellRow(const FramePlace& place, int row);

/// The terminal's row outside the frame where the readout of the sample
/// under the pointer goes: the last, where the frame leaves it free (in the
/// pixel modes always); -1 where the frame takes every row.
int ReadoutRow(const FramePlace& place, int screenRows);

/// A text of the frame placed in the terminal's cells.
struct PlacedText {
  int col, row;         // first cell (from 0)
  std::u32string text;  // one cell each, as FrameText's
  uint8_t colour;       // colour number of the text
  uint8_t background;   // colour number under it in the frame
  size_t source;        // the index of the frame's text it shows

  bool operator==(const PlacedText&) const = default;
};

/// One text as drawn in the frame: its first cell's top-left pixel, its colour
/// and the colour number under it.
struct FrameText {
  int x, y;
  std::u32string text;  // its cells, as the frame's font draws them (FontCells)
  uint8_t colour;
  uint8_t background;
};

/// Puts the frame's texts into the cells covering them, one character to a
/// cell. A text runs on past the frame's right edge, up to the terminal's,
/// without its trailing spaces there. Texts that would share a row are
/// moved to the nearest free row inside the frame, keeping their order.
std::vector<PlacedText> PlaceFrameTexts(const std::vector<FrameText>& texts,
                                        const FramePlace& place);

/// The colour number under a text's cells: the commonest colour in them that
/// is not the text's own.
uint8_t TextBackground(const uint8_t* frame, int x, int y, size_t length, uint8_t colour);

/// The frame's texts, each with the colour under it in the frame.
std::vector<FrameText> FrameTexts(const DisplayFrame& frame);
