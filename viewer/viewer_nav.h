// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The graphics phase: the key loop that pages through the file.
#pragma once

#include <cstdint>

struct ViewerState {
  int32_t pagePosition;
  int8_t samplingLevel;
};

/// The viewer's state, owned by RunViewer.
extern ViewerState gViewerState;

/// Enters the graphics mode, shows the first page and runs the key loop until
/// Esc; then closes the file and leaves the mode.
void RunViewer();

/// The state after one key. lastKey is the key's code, or its scan code when
/// extended (read after a 0); "+", "-" are tested on it in both cases.
ViewerState StepViewer(ViewerState state, int32_t dataLength, uint8_t lastKey, bool extended);
