// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/framebuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "screen/font8x8.h"
#include "screen/shown_text.h"

namespace {

uint8_t* gScreen = nullptr;
// A DrawText call as drawn; handed out as a TextRunView.
struct TextRun {
  int x, y;
  uint8_t colour;
  std::string text;
};
std::vector<TextRun> gTextRuns;

bool OnScreen(int64_t x, int64_t y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

void SetPixel(int64_t x, int64_t y, uint8_t colour) {
  if (OnScreen(x, y)) gScreen[y * kScreenWidth + x] = colour;
}

// Narrows [first, last] to the steps k at which start + k * step lies in
// [0, size); step is -1, 0 or 1.
void ClipSteps(int64_t start, int64_t step, int64_t size, int64_t& first, int64_t& last) {
  if (step == 0) {
    if (start < 0 || start >= size) last = first - 1;
  } else if (step > 0) {
    first = std::max(first, -start);
    last = std::min(last, size - 1 - start);
  } else {
    first = std::max(first, start - (size - 1));
    last = std::min(last, start);
  }
}

// A vertical or horizontal line with its upper end first: the pixels the
// walk would set, k steps from (x1, y1) with pattern bit k mod 16, found by
// clipping the run of steps to the screen instead of visiting each one.
void DrawStraightLine(int x1, int y1, int x2, int y2, uint8_t colour, uint16_t pattern) {
  const int64_t stepX = x2 < x1 ? -1 : (x2 > x1 ? 1 : 0);
  const int64_t stepY = y2 > y1 ? 1 : 0;
  int64_t first = 0;
  int64_t last = stepX != 0 ? (int64_t{x2} - x1) * stepX : int64_t{y2} - y1;
  ClipSteps(x1, stepX, kScreenWidth, first, last);
  ClipSteps(y1, stepY, kScreenHeight, first, last);
  if (first > last) return;
  const int64_t stride = stepY * kScreenWidth + stepX;
  uint8_t* pixel = gScreen + (y1 + first * stepY) * kScreenWidth + (x1 + first * stepX);
  const int64_t count = last - first + 1;
  if (pattern == 0xFFFF && stepY == 0) {
    std::memset(stepX > 0 ? pixel : pixel - (count - 1), colour, static_cast<size_t>(count));
  } else if (pattern == 0xFFFF) {
    for (int64_t k = 0; k < count; ++k) pixel[k * stride] = colour;
  } else {
    for (int64_t k = first; k <= last; ++k, pixel += stride) {
      if (pattern & (1u << (k % 16))) *pixel = colour;
    }
  }
}

void DrawGlyph(int x, int y, const uint8_t* rows, uint8_t colour) {
  for (int row = 0; row < kTextCellSize; ++row) {
    for (int column = 0; column < kTextCellSize; ++column) {
      if (rows[row] & (0x80 >> column)) gScreen[(y + row) * kScreenWidth + x + column] = colour;
    }
  }
}

void RecordTextRun(int x, int y, std::string_view text, uint8_t colour) {
  for (TextRun& run : gTextRuns) {
    if (run.x == x && run.y == y) {
      run.colour = colour;
      run.text = text;
      return;
    }
  }
  gTextRuns.push_back({x, y, colour, std::string(text)});
}

}  // namespace

uint8_t* ScreenPixels() {
  return gScreen;
}

bool AllocateScreen() {
  FreeScreen();
  gScreen = new (std::nothrow) uint8_t[kScreenWidth * kScreenHeight]();
  return gScreen != nullptr;
}

void FreeScreen() {
  delete[] gScreen;
  gScreen = nullptr;
  gTextRuns.clear();
}

void FillRect(int x1, int y1, int x2, int y2, uint8_t colour) {
  if (gScreen == nullptr) return;
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  if (left > right) return;
  const auto width = static_cast<size_t>(right) - static_cast<size_t>(left) + 1;
  for (int y = top; y <= bottom; ++y) std::memset(gScreen + y * kScreenWidth + left, colour, width);
}

void DrawLine(int x1, int y1, int x2, int y2, uint8_t colour, uint16_t pattern) {
  if (gScreen == nullptr) return;
  // Lines are always drawn from the upper end down, so a line and its reverse
  // light the same pixels; only a horizontal line keeps its direction.
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Page columns and frame lines are all straight: they skip the walk.
  if (x1 == x2 || y1 == y2) {
    DrawStraightLine(x1, y1, x2, y2, colour, pattern);
    return;
  }
  // 64-bit, so that end points anywhere in int range cannot overflow.
  const int64_t stepX = x2 < x1 ? -1 : 1;
  const int64_t deltaX = (int64_t{x2} - x1) * stepX;
  const int64_t deltaY = int64_t{y2} - y1;
  const bool alongX = deltaX >= deltaY;
  const int64_t major = alongX ? deltaX : deltaY;
  const int64_t minor = alongX ? deltaY : deltaX;
  int64_t x = x1;
  int64_t y = y1;
  int64_t error = 2 * minor - major;
  for (int64_t k = 0; k <= major; ++k) {
    // Off-screen pixels still count for the pattern, but once the line has
    // left past the bottom or the far side it cannot come back.
    if (y >= kScreenHeight || (stepX > 0 ? x >= kScreenWidth : x < 0)) break;
    if (pattern & (1u << (k % 16))) SetPixel(x, y, colour);
    if (error > 0) {
      if (alongX) {
        ++y;
      } else {
        x += stepX;
      }
      error -= 2 * major;
    }
    error += 2 * minor;
    if (alongX) {
      x += stepX;
    } else {
      ++y;
    }
  }
}

void DrawText(int x, int y, std::string_view text, uint8_t colour) {
  if (gScreen == nullptr) return;
  text = text.substr(0, text.find('\0'));
  RecordTextRun(x, y, text, colour);
  const std::u32string cells = FontCells(text);
  for (size_t i = 0; i < cells.size(); ++i) {
    const int64_t cellX = x + int64_t{kTextCellSize} * static_cast<int64_t>(i);
    if (OnScreen(cellX, y) && OnScreen(cellX + kTextCellSize - 1, int64_t{y} + kTextCellSize - 1)) {
      DrawGlyph(static_cast<int>(cellX), y, GlyphFor(cells[i]), colour);
    }
  }
}

size_t ScreenTextRunCount() {
  return gTextRuns.size();
}

TextRunView ScreenTextRunAt(size_t index) {
  const TextRun& run = gTextRuns[index];
  return {run.x, run.y, run.colour, run.text.data(), run.text.size()};
}
