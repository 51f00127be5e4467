// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The 8x8 text font: one glyph per byte value, 8 rows, bit 7 the leftmost
// pixel. Bytes outside printable ASCII share a visible placeholder glyph.
#pragma once

#include <cstdint>

/// The glyph rows for a byte.
const uint8_t* GlyphFor(uint8_t byte);
