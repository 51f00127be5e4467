// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The 8x8 text font: one glyph per character, 8 rows, bit 7 the leftmost
// pixel. It draws printable ASCII and the letters of the European alphabets
// (Latin with its accents, Greek, Cyrillic); every other character shares a
// visible placeholder glyph, the box.
#pragma once

#include <cstdint>

/// True when the font has a glyph of the character's own.
bool FontHasGlyph(char32_t character);

/// The glyph rows for a character: the placeholder where the font has none.
const uint8_t* GlyphFor(char32_t character);
