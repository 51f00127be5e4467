// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// A page drawn the way the viewer draws one, for the tests and benchmarks of
// the displays: status bar, frame lines, samples, centre line, dotted marker
// and information bar, in the viewer's places and colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/term/term_layout.h"
#include "screen/framebuffer.h"

/// The samples a page shows: a tone is typical music; noise is the worst case
/// for every encoder; in silence every page looks the same but for its
/// status text.
enum PageKind : uint8_t { kTonePage, kNoisePage, kSilencePage };

/// A drawn page: its frame (640x480 colour numbers) and its texts in the order
/// first drawn, as the terminal display takes them.
struct DrawnPage {
  std::vector<uint8_t> frame;
  std::vector<FrameText> texts;
};

/// Draws page number `page` (its samples start at page * 640) with the marker
/// `level` pixels above the centre line.
DrawnPage DrawTestPage(PageKind kind, int page, int level = 90);
