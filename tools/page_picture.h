// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The frame the viewer shows at a position and sampling level, drawn by the
// viewer's own renderer into the screen, as a PNG file or inline in the
// terminal.
#pragma once

#include <cstdint>
#include <string>

/// Draws the frame the viewer shows for the inspected file at the position
/// and level; false when there is no memory for the screen.
bool DrawViewerFrame(int32_t position, int8_t level);

/// The screen as a PNG file, resampled to width x height (640 x 480: as it
/// stands).
std::string ScreenPng(int width, int height);

/// Shows the screen on standard output, a terminal, in the best way the
/// terminal draws it, in the rows at the bottom of its screen, and gives the
/// terminal back as it was.
void ShowScreenInTerminal();
