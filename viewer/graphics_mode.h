// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Entering and leaving the graphics mode for the viewer.
#pragma once

/// The driver image StartGraphics registers (the built-in one; tests point it
/// elsewhere to see a rejected image).
extern const void* gDriverImage;

/// Enters the 640x480 16-colour mode. On failure prints one line and ends the
/// program with 1, the display still in text mode.
void StartGraphics();

/// Leaves the graphics mode; the text screen comes back empty.
void StopGraphics();
