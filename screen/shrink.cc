// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/shrink.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "screen/framebuffer.h"

int ColourRank(uint8_t colour) {
  // The page's drawing order, last drawn first: the marker, the centre line,
  // the frame lines (and the file texts), the samples; then any other colour;
  // the bars' blue and grey; black.
  static const uint8_t kRank[16] = {0, 2, 12, 3, 13, 3, 3, 1, 3, 3, 3, 3, 3, 3, 15, 14};
  return kRank[colour & 15];
}

FrameRows ResampledRowSource(int y, int height) {
  const int first = y * kScreenHeight / height;
  return {first, std::max(first + 1, (y + 1) * kScreenHeight / height)};
}

void ResampleFrame(const uint8_t* frame, int width, int height, uint8_t* out) {
  ResampleRows(frame, width, height, 0, height, out);
}

void ResampleRows(const uint8_t* frame, int width, int height, int firstRow, int endRow,
                  uint8_t* out) {
  // At a whole scale every target pixel shows one frame pixel.
  const int scale = width / kScreenWidth;
  if (scale >= 1 && width == scale * kScreenWidth && height == scale * kScreenHeight) {
    for (int y = firstRow; y < endRow; ++y) {
      const uint8_t* source = frame + static_cast<size_t>(y / scale) * kScreenWidth;
      uint8_t* target = out + static_cast<size_t>(y - firstRow) * static_cast<size_t>(width);
      if (scale == 1) {
        for (int x = 0; x < width; ++x) target[x] = source[x] & 15;
        continue;
      }
      for (int x = 0; x < kScreenWidth; ++x) {
        std::fill_n(target + static_cast<ptrdiff_t>(x) * scale, scale, source[x] & 15);
      }
    }
    return;
  }
  std::vector<int> firstColumn(static_cast<size_t>(width) + 1);
  for (int x = 0; x <= width; ++x) firstColumn[static_cast<size_t>(x)] = x * kScreenWidth / width;
  for (int y = firstRow; y < endRow; ++y) {
    const auto [top, bottom] = ResampledRowSource(y, height);
    uint8_t* target = out + static_cast<size_t>(y - firstRow) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const int left = firstColumn[static_cast<size_t>(x)];
      const int right = std::max(left + 1, firstColumn[static_cast<size_t>(x) + 1]);
      uint8_t best = frame[static_cast<size_t>(top) * kScreenWidth + left] & 15;
      for (int row = top; row < bottom; ++row) {
        const uint8_t* source = frame + static_cast<size_t>(row) * kScreenWidth;
        for (int col = left; col < right; ++col) {
          const uint8_t colour = source[col] & 15;
          if (ColourRank(colour) > ColourRank(best)) best = colour;
        }
      }
      target[x] = best;
    }
  }
}
