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
/// status text; a rising sweep's pages grow denser page by page (100 Hz to
/// 3 kHz over 30 s at 8 kHz), so its frames grow as a key is held; and pages
/// that alternate between noise and silence change size every page.
enum PageKind : uint8_t { kTonePage, kNoisePage, kSilencePage, kSweepPage, kAlternatingPage };

/// A drawn page: its frame (640x480 colour numbers) and its texts in the order
/// first drawn, as the terminal display takes them.
struct DrawnPage {
  std::vector<uint8_t> frame;
  std::vector<FrameText> texts;
};

/// Draws page number `page` (its samples start at page * 640) with the marker
/// `level` pixels above the centre line.
DrawnPage DrawTestPage(PageKind kind, int page, int level = 90);
