// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Block symbols for the 16-colour frame, for every terminal without pixel
// graphics: each terminal cell shows two by two sub-pixels of the shrunk frame
// in one foreground and one background colour, and the texts are terminal text
// in their places. Only the cells that changed since the last frame are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/term/term_colour.h"
#include "display/term/term_layout.h"
#include "screen/shown_text.h"

/// The terminal's cells as last sent, and the frame's cells they were made
/// from.
class SymbolScreen {
 public:
  /// Frames go into the place's cells, in colours of the given kind. With the
  /// 16 ANSI colours only (the Linux console, whose font has the half blocks
  /// but not the quadrants) a cell is a space, a full block or a half block.
  /// The screen is taken to be just cleared.
  SymbolScreen(const FramePlace& place, TermColours colours, ShownAs textShownAs);

  /// Appends the bytes that bring the terminal from the last frame to this one
  /// (640x480 colour numbers), whose rows marked changed are the only ones
  /// that differ from the last frame's (the first frame is made whole); the
  /// texts are written as terminal text.
  void Encode(const uint8_t* frame, const std::vector<bool>& changedFrameRows,
              const std::vector<FrameText>& texts, std::string* out);

  /// The screen was cleared: the next frame is sent whole.
  void Forget();

 private:
  /// Of two colour numbers the one a shrunk frame keeps.
  uint8_t MoreImportant(uint8_t a, uint8_t b) const;
  /// Makes sub-pixel row y from the frame.
  void ShrinkRow(const uint8_t* frame, int y);
  /// What the cell (within the frame) shows, from its sub-pixels.
  uint32_t CellLook(int col, int row) const;
  /// Appends the shortest move of the cursor to the terminal's cell.
  void AppendCursorTo(int col, int row, std::string* out);
  /// Appends the cell's glyph, in its colours, at the cursor.
  void AppendCell(uint32_t look, std::string* out);
  /// Appends what sets the terminal's colours to these, if they differ.
  void AppendColours(uint8_t fg, uint8_t bg, std::string* out);

  FramePlace place;
  TermColours colours;
  ShownAs textShownAs;
  bool quadrants;
  int gridCols;  // from the frame's left edge to the terminal's right edge
  std::vector<int> columnStart, columnEnd;  // the frame columns of each sub-pixel column
  std::vector<int> rowStart, rowEnd;        // ... rows of each sub-pixel row
  // Whole values, so that the view's reset assigns them as any other field.
  std::array<int, 16> importance;                  // the higher, the more a colour must be kept
  std::array<uint8_t, 16> byImportance;            // the colours, most important first
  std::array<uint8_t, 16> importanceOrder;         // each colour's place in importance, 15 the most
  std::array<std::array<std::string, 16>, 2> sgr;  // foreground, background
  std::vector<uint8_t> subPixels;
  std::vector<uint32_t> frameLooks;  // the frame's cells, without the texts
  std::vector<uint32_t> looks;       // ... with the texts, in the rows made again
  std::vector<uint32_t> sent;
  std::vector<bool> textRows;          // the rows that held a text when last sent
  bool made = false;                   // the frame's cells were made from a frame
  bool resend = true;                  // every row is to be compared with what was sent
  int cursorCol = -1, cursorRow = -1;  // where the terminal's cursor is; -1 unknown
  uint8_t termFg, termBg;              // the colours the terminal writes in now
};
