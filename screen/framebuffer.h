// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The 640x480 screen as colour numbers, and the drawing primitives on it.
// Everything drawn is clipped to the screen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

/// The screen, row by row: kScreenWidth * kScreenHeight colour numbers 0-15.
/// nullptr while no screen is allocated.
uint8_t* ScreenPixels();

/// Allocates the screen (all colour 0) with no text runs; false when memory
/// runs out.
bool AllocateScreen();

/// Frees the screen and forgets its text runs.
void FreeScreen();

/// Sets every pixel of the rectangle, both corners included, to the colour.
void FillRect(int x1, int y1, int x2, int y2, uint8_t colour);

/// A one-pixel line from (x1, y1) to (x2, y2), Bresenham along the longer
/// axis, both end points set. The end points are swapped when y2 is above y1.
/// The k-th pixel is set when bit k mod 16 of the pattern is 1.
void DrawLine(int x1, int y1, int x2, int y2, uint8_t colour, uint16_t pattern);

/// The text in 8x8 cells from (x, y), one per character of its UTF-8
/// (FontCells, screen/shown_text.h); only set glyph bits are drawn. A cell
/// that does not fit on the screen is left out but keeps its place; a byte 0
/// ends the text. The text is also recorded as a TextRun.
void DrawText(int x, int y, std::string_view text, uint8_t colour);

/// One DrawText call as drawn, for displays too coarse to show 8x8 glyphs:
/// its origin, colour and the text up to a byte 0 (cells left out included).
/// `length` bytes of text at `text`, no terminator. Valid until the next
/// DrawText or FreeScreen.
struct TextRunView {
  int x, y;
  uint8_t colour;
  const char* text;
  size_t length;
};

/// The number of text runs on screen. They are kept in the order first drawn;
/// a run drawn at the origin of an earlier one replaces it, as a redrawn status
/// line does.
size_t ScreenTextRunCount();

/// The index-th text run; index < ScreenTextRunCount().
TextRunView ScreenTextRunAt(size_t index);

/// A rectangle of pixels, both corners included; empty where right < left or
/// bottom < top.
struct PixelRect {
  int left, top, right, bottom;
};

/// The side of a text's cells in pixels.
constexpr int kTextCellSize = 8;

/// The pixels of the 8x8 cells a text of `length` cells drawn from
/// (x, y) covers, clipped to the screen. Inline, so that a display module
/// has it without calling into the program.
inline PixelRect TextCells(int x, int y, size_t length) {
  const int64_t right = int64_t{x} + static_cast<int64_t>(length) * kTextCellSize - 1;
  const int64_t bottom = int64_t{y} + kTextCellSize - 1;
  return {std::max(x, 0), std::max(y, 0),
          static_cast<int>(std::clamp<int64_t>(right, -1, kScreenWidth - 1)),
          static_cast<int>(std::clamp<int64_t>(bottom, -1, kScreenHeight - 1))};
}
