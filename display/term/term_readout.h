// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The readout of the sample under the pointer in the terminal: a text row
// outside the frame, brought up to date with the pointer's place and the page
// at most once a refresh. It never touches the frame's cells.
#pragma once

#include <string>

#include "display/display_seam.h"
#include "display/term/term_layout.h"

/// Where the readout goes on a screen just laid out and cleared.
void SetReadoutPlace(const FramePlace& place, int screenRows);

/// Notes the pointer's latest place; only the latest is ever shown.
void NotePointer(PointerCell cell);

/// When the readout row is to be written next for this frame (MonotonicMs()):
/// a refresh after it was last written at the earliest; -1 when it shows
/// what it should already.
long ReadoutDueMs(const DisplayFrame& frame);

/// Appends the bytes that bring the readout row up to date with the frame's
/// page under the pointer, and notes them written at nowMs.
void AppendReadout(const DisplayFrame& frame, long nowMs, std::string* out);
