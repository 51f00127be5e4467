// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The 16 colours of the standard VGA default palette.
#pragma once

#include <cstdint>

struct Rgb {
  uint8_t r, g, b;
};

/// Colour number (0-15) to its red, green and blue components.
extern const Rgb kVgaPalette[16];
