// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Text from outside the program (a file name, a path) made fit to be shown:
// no byte of it can act as a control of the terminal or the desktop showing
// it, nor hide in the text or reorder it. What cannot be shown as itself is
// shown as a box, as the 8x8 font does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// How a text is to be shown.
enum class ShownAs : uint8_t {
  kUtf8,          // UTF-8 text: printable characters kept; each control, format
                  // character (the bidi controls, the zero-width characters, the
                  // soft hyphen: Unicode's Cf), line or paragraph separator,
                  // noncharacter and stray byte a box (U+25A1)
  kCellsBoxed,    // one cell per character, as the frame's font draws it
                  // (FontCells): what it has a glyph for kept, every other
                  // character and each stray byte the box U+25A1
  kCellsLetters,  // the same with '?' for the box
  kCellsAscii,    // the same in ASCII: printable ASCII kept, '?' for every
                  // other cell
};

/// The text as it may be shown.
std::string ShownText(std::string_view raw, ShownAs as);

/// The box, as a cell of FontCells.
constexpr char32_t kBoxCell = U'\u25A1';

/// The text as the frame's font draws it, one cell per character: the
/// character where the font has a glyph of its own, kBoxCell for every other
/// character and for each byte of a malformed sequence.
std::u32string FontCells(std::string_view raw);

/// Cells of FontCells written as text, as one of the kCells modes shows
/// them.
std::string CellsText(std::u32string_view cells, ShownAs as);
