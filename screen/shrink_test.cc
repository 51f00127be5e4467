// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/shrink.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/framebuffer.h"

namespace {

// The target pixel covering a frame pixel when `size` pixels shrink to
// `target`.
int Covering(int pixel, int size, int target) {
  return ((pixel + 1) * target + size - 1) / size - 1;
}

TEST(Shrink, KeepsThinLines) {
  // A black frame with the dotted marker (yellow, one pixel high, every other
  // pixel), a green sample column from it down and the blue bar: at every
  // width the marker keeps its row and colour, the column and the bar theirs.
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 9; y <= 17; ++y) frame[y * kScreenWidth + x] = 1;
    if (x % 2 == 0) frame[151 * kScreenWidth + x] = 14;
  }
  for (int y = 151; y <= 240; ++y) frame[y * kScreenWidth + 300] = 2;
  for (int width = kScreenWidth; width >= 160; width -= 4) {
    const int height = width * 3 / 4;
    std::vector<uint8_t> small(static_cast<size_t>(width) * height);
    ResampleFrame(frame.data(), width, height, small.data());
    const int markerRow = Covering(151, kScreenHeight, height);
    int yellow = 0;
    for (int x = 0; x < width; ++x) yellow += small[markerRow * width + x] == 14;
    // At least every other pixel, as in the frame (less the green column).
    EXPECT_GE(yellow * 2, width - 2) << width;
    EXPECT_EQ(small[(markerRow + 1) * width + Covering(300, kScreenWidth, width)], 2) << width;
    EXPECT_EQ(small[Covering(13, kScreenHeight, height) * width], 1) << width;
    EXPECT_EQ(small[(height - 1) * width], 0) << width;
  }
  // Larger sizes repeat each pixel.
  std::vector<uint8_t> large(kScreenWidth * 2 * kScreenHeight * 2);
  ResampleFrame(frame.data(), kScreenWidth * 2, kScreenHeight * 2, large.data());
  for (int y = 0; y < kScreenHeight * 2; ++y) {
    for (int x = 0; x < kScreenWidth * 2; ++x) {
      ASSERT_EQ(large[y * kScreenWidth * 2 + x], frame[y / 2 * kScreenWidth + x / 2])
          << x << "," << y;
    }
  }
}

// Where frame pixels of two colours merge into one, the one the page draws
// later wins, whichever of them comes first: each pair of neighbours in the
// ranking's order.
TEST(Shrink, MergedPixelsTakeTheColourDrawnLater) {
  const struct {
    const char* name;
    uint8_t later, earlier;
  } table[] = {
      {"marker over centre line", 14, 15}, {"centre line over frame lines", 15, 4},
      {"frame lines over samples", 4, 2},  {"samples over any other colour", 2, 9},
      {"any other over blue bar", 9, 1},   {"blue bar over grey bar", 1, 7},
      {"grey bar over black", 7, 0},
  };
  for (const auto& row : table) {
    // At half the size each target pixel covers two by two frame pixels: the
    // first target pixel has the earlier colour first, the second last.
    std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
    frame[0] = row.earlier;
    frame[kScreenWidth + 1] = row.later;
    frame[2] = row.later;
    frame[kScreenWidth + 3] = row.earlier;
    std::vector<uint8_t> small(kScreenWidth / 2 * kScreenHeight / 2);
    ResampleFrame(frame.data(), kScreenWidth / 2, kScreenHeight / 2, small.data());
    EXPECT_EQ(small[0], row.later) << row.name;
    EXPECT_EQ(small[1], row.later) << row.name;
  }
}

}  // namespace
