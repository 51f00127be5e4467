// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tests/drawn_page.h"

#include <cmath>
#include <random>
#include <string>

#include "display/display.h"

// Paints a synthetic viewer page into the shared screen buffer, copies it out and frees the buffer
// before returning. The page number both seeds the noise generator and sets the first sample, so
// the same arguments give the same page. Later drawing covers earlier drawing: the centre line,
// the marker and the information bar lie on top of the samples.
DrawnPage DrawTestPage(PageKind kind, int page, int level) {
  AllocateScreen();
  std::mt19937 random(static_cast<unsigned>(page));
  FillRect(0, 460, 639, 479, 7);
  DrawText(5, 461, "File: music/SONG.WAV", 4);
  DrawText(5, 470, "SR=11025  8 bit, mono", 4);
  DrawLine(0, 113, 639, 113, 4, 0xFFFF);
  DrawLine(0, 368, 639, 368, 4, 0xFFFF);
  for (int x = 0; x < kScreenWidth; ++x) {
    const double t = (page * kScreenWidth + x) / 11025.0;
    const double sweepT = (page * kScreenWidth + x) / 8000.0;
    const bool noise = kind == kNoisePage || (kind == kAlternatingPage && page % 2 == 0);
    // The sweep's phase is the integral of the frequency 100 + 2900 * t / 30, hence the divisor
    // 60; at 30 s the frequency is 3000 Hz.
    const int sample =
        kind == kTonePage
            ? static_cast<int>(90 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 3 * t))
        : kind == kSweepPage
            ? static_cast<int>(120 *
                               std::sin(2 * M_PI * (100 * sweepT + 2900 * sweepT * sweepT / 60)))
        : noise ? static_cast<int>(random() % 256) - 128
                : 0;
    DrawLine(x, 240, x, 240 - sample, 2, 0xFFFF);
  }
  DrawLine(0, 240, 639, 240, 15, 0xFFFF);
  DrawLine(0, 240 - level, 639, 240 - level, 14, 0xCCCC);
  FillRect(0, 9, 639, 17, 1);
  DrawText(12, 10,
           " Position: " + std::to_string(page * 640) +
               "/1000000, Sampling-level: " + std::to_string(level) + std::string(20, ' '),
           15);
  // The pixels are copied here because the buffer they lie in is freed below.
  DrawnPage drawn = {{ScreenPixels(), ScreenPixels() + kScreenWidth * kScreenHeight}, {}};
  drawn.texts = FrameTexts(ScreenFrame());
  FreeScreen();
  return drawn;
}
