// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The readout of the sample under the pointer in the terminal: a text row
// outside the frame, brought up to date with the pointer's place and the page
// at most once a refresh. It never touches the frame's cells.
#pragma once

#include <string>

#include "display/display_seam.h"
#include "display/term/term_layout.h"

/// What the readout row shows and where the pointer was last seen.
struct TermReadout {
  int row = -1;  // the screen's row for it; -1: the frame takes every row
  bool pointerSeen = false;
  PointerCell pointer = {};
  std::string shown;  // empty on a cleared screen
  long writtenMs = -1;
};

/// Where the readout goes on a screen just laid out (the frame at place) and
/// cleared.
void SetReadoutPlace(TermReadout* readout, const FramePlace& place, int screenRows);

/// Notes the pointer's latest place; only the latest is ever shown.
void NotePointer(TermReadout* readout, PointerCell cell);

/// When the readout row is to be written next for this frame, on the clock
/// AppendReadout was given: a refresh after it was last written at the
/// earliest; -1 when it shows what it should already.
long ReadoutDueMs(const TermReadout& readout, const FramePlace& place, const DisplayFrame& frame);

/// Appends the bytes that bring the readout row up to date with the frame's
/// page under the pointer, and notes them written at nowMs.
void AppendReadout(TermReadout* readout, const FramePlace& place, const DisplayFrame& frame,
                   long nowMs, std::string* out);
