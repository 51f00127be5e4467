// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_layout.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "screen/framebuffer.h"
#include "screen/shown_text.h"

namespace {

// Assumed when the terminal reports no pixel size: the PC's own text cell.
constexpr int kDefaultCellWidth = 8;
constexpr int kDefaultCellHeight = 16;

}  // namespace

FramePlace FitFrame(TermMode mode, const TermSize& size, int maxWidth, int maxHeight) {
  FramePlace place = {};
  const int cols = std::max(size.cols, 1);
  const int rows = std::max(size.rows, 1);
  place.screenCols = cols;
  place.cellPixelWidth = size.pixelWidth / cols;
  place.cellPixelHeight = size.pixelHeight / rows;
  // A terminal that reports no pixels, or nonsense, gets the PC's cell.
  if (place.cellPixelWidth < 2 || place.cellPixelHeight < 2) {
    place.cellPixelWidth = kDefaultCellWidth;
    place.cellPixelHeight = kDefaultCellHeight;
  }
  const int cw = place.cellPixelWidth;
  const int ch = place.cellPixelHeight;

  if (mode == kTermSymbols) {
    // Widest 4:3 area in cells of cw x ch screen pixels.
    place.cols = std::min(cols, std::max(1, rows * ch * 4 / (3 * cw)));
    place.rows = std::clamp((place.cols * cw * 3 + 2 * ch) / (4 * ch), 1, rows);
    place.width = place.cols * cw;
    place.height = place.rows * ch;
    place.left = (cols - place.cols) / 2;
    place.top = (rows - place.rows) / 2;
    place.textReadable = false;
    return place;
  }

  // The bottom line stays free: an image that ended on it would scroll the
  // screen.
  const int usableRows = std::max(rows - 1, 1);
  // A terminal may report any pixel size: no real one needs a larger image
  // than this, and a larger one would only cost memory.
  int availWidth = std::min(cols * cw, kMaxImageSide);
  int availHeight = std::min(usableRows * ch, kMaxImageSide);
  if (maxWidth > 0) availWidth = std::min(availWidth, maxWidth);
  if (maxHeight > 0) availHeight = std::min(availHeight, maxHeight);
  const int scale = std::min(availWidth / kScreenWidth, availHeight / kScreenHeight);
  if (scale >= 1) {
    place.width = kScreenWidth * scale;
    place.height = kScreenHeight * scale;
  } else {
    // Below one screen pixel per frame pixel any size will do; an even unit
    // keeps the height a whole number of six-pixel sixel bands.
    int unit = std::min(availWidth / 4, availHeight / 3) / 2 * 2;
    unit = std::max(unit, 2);
    place.width = 4 * unit;
    place.height = 3 * unit;
  }
  place.cols = std::min((place.width + cw - 1) / cw, cols);
  place.rows = std::min((place.height + ch - 1) / ch, usableRows);
  // The image starts at a cell's corner: the cell nearest to where the
  // centred image would start, counted in pixels, since the image rarely
  // fills its last cells.
  place.left = std::clamp((cols * cw - place.width + cw) / (2 * cw), 0, cols - place.cols);
  place.top = std::clamp((rows * ch - place.height + ch) / (2 * ch), 0, usableRows - place.rows);
  place.textReadable = scale >= 1;
  return place;
}

FrameLayout LayOutFrame(TermMode chosen, Multiplexer multiplexer, const TermSize& size,
                        int sixelMaxWidth, int sixelMaxHeight) {
  auto fit = [&](TermMode mode) {
    const bool sixel = mode == kTermSixel;
    return FitFrame(mode, size, sixel ? sixelMaxWidth : 0, sixel ? sixelMaxHeight : 0);
  };
  FrameLayout layout = {chosen, fit(chosen)};
  const TermMode mode = LayoutMode(chosen, multiplexer, !layout.place.textReadable);
  if (mode != chosen) layout = {mode, fit(mode)};
  return layout;
}

int FrameColumnAt(const FramePlace& place, PointerCell cell) {
  if (cell.col < place.left || cell.col >= place.left + place.cols || cell.row < place.top ||
      cell.row >= place.top + place.rows || place.width <= 0 || place.height <= 0) {
    return -1;
  }
  // The image may end inside its last cells: their middles can lie past it.
  const long x = (long{cell.col - place.left} * place.cellPixelWidth + place.cellPixelWidth / 2) *
                 kScreenWidth / place.width;
  const long y = (long{cell.row - place.top} * place.cellPixelHeight + place.cellPixelHeight / 2) *
                 kScreenHeight / place.height;
  return x < kScreenWidth && y < kScreenHeight ? static_cast<int>(x) : -1;
}

bool ImageEndsInCellRow(const FramePlace& place, int row) {
  const int bottom = (row - place.top + 1) * place.cellPixelHeight;
  return bottom > place.height && bottom - place.cellPixelHeight < place.height;
}

int ReadoutRow(const FramePlace& place, int screenRows) {
  return place.top + place.rows < screenRows ? screenRows - 1 : -1;
}

std::vector<PlacedText> PlaceFrameTexts(const std::vector<FrameText>& texts,
                                        const FramePlace& place) {
  struct Pending {
    size_t index;
    int row;
  };
  std::vector<Pending> pending;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The row holding the middle of the 8-pixel-high text.
    int centre = std::clamp(texts[i].y + 4, 0, kScreenHeight - 1);
    pending.push_back({i, place.top + centre * place.rows / kScreenHeight});
  }
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.row < b.row; });
  // One text to a row: push crowded texts down, then back up from the bottom.
  const int bottom = place.top + place.rows - 1;
  for (size_t i = 1; i < pending.size(); ++i) {
    pending[i].row = std::max(pending[i].row, pending[i - 1].row + 1);
  }
  for (size_t i = pending.size(); i-- > 0;) {
    int limit = i + 1 < pending.size() ? pending[i + 1].row - 1 : bottom;
    pending[i].row = std::min(pending[i].row, limit);
  }

  std::vector<PlacedText> placed;
  for (const Pending& entry : pending) {
    if (entry.row < place.top) continue;  // more texts than rows
    const FrameText& text = texts[entry.index];
    int x = std::clamp(text.x, 0, kScreenWidth - 1);
    int col = place.left + x * place.cols / kScreenWidth;
    // Inside the frame the text keeps its spaces (they are its bar); past the
    // frame's edge only what is written.
    const size_t inside = static_cast<size_t>(place.left + place.cols - col);
    const size_t room =
        static_cast<size_t>(std::max(place.screenCols, place.left + place.cols) - col);
    std::u32string shown = text.text.substr(0, room);
    if (shown.size() > inside) {
      const size_t written = shown.find_last_not_of(U' ');
      shown.resize(std::max(inside, written == std::u32string::npos ? 0 : written + 1));
    }
    placed.push_back({col, entry.row, shown, text.colour, text.background, entry.index});
  }
  return placed;
}

uint8_t TextBackground(const uint8_t* frame, int x, int y, size_t length, uint8_t colour) {
  const PixelRect cells = TextCells(x, y, length);
  // A text on a bar, as every text is drawn, shows two colours: the first
  // that is not the text's is the background when no third shows.
  int other = -1;
  unsigned third = 0;
  for (int row = cells.top; row <= cells.bottom && !third; ++row) {
    const uint8_t* pixels = frame + row * kScreenWidth;
    for (int col = cells.left; col <= cells.right && other < 0; ++col) {
      if ((pixels[col] & 15) != colour) other = pixels[col] & 15;
    }
    for (int col = cells.left; col <= cells.right; ++col) {
      const int pixel = pixels[col] & 15;
      third |= static_cast<unsigned>(pixel != colour) & static_cast<unsigned>(pixel != other);
    }
  }
  if (!third) return static_cast<uint8_t>(std::max(other, 0));
  int counts[16] = {};
  for (int row = cells.top; row <= cells.bottom; ++row) {
    for (int col = cells.left; col <= cells.right; ++col) {
      uint8_t pixel = frame[row * kScreenWidth + col] & 15;
      if (pixel != colour) ++counts[pixel];
    }
  }
  return static_cast<uint8_t>(std::max_element(counts, counts + 16) - counts);
}

std::vector<FrameText> FrameTexts(const DisplayFrame& frame) {
  std::vector<FrameText> texts;
  texts.reserve(frame.textCount);
  for (size_t i = 0; i < frame.textCount; ++i) {
    const DisplayText& text = frame.texts[i];
    std::u32string cells = FontCells(std::string_view(text.text, text.length));
    const uint8_t background =
        TextBackground(frame.pixels, text.x, text.y, cells.size(), text.colour);
    texts.push_back({text.x, text.y, std::move(cells), text.colour, background});
  }
  return texts;
}
