// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_encode.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "display/term/image.h"
#include "display/term/sixel.h"
#include "display/term/symbols.h"
#include "display/term/term_text.h"
#include "screen/framebuffer.h"
#include "screen/shrink.h"

namespace {

TermMode gMode = kTermSymbols;
TermColours gColours = kColoursDirect;
FramePlace gPlace = {};
// Block symbols: the cells last sent.
std::optional<SymbolScreen> gSymbols;
// The image modes: the frame last drawn, as prepared (empty: the screen holds
// none), and the texts written over it.
std::vector<uint8_t> gShown;
std::vector<PlacedText> gShownTexts;

// Where the texts are written as terminal text, the frame is made to match
// the cells they take: drawn this small the frame's own glyphs only come out
// as noise around the terminal's letters, so they are wiped; and a text's bar
// is widened to the whole height of the text's cells, so no strip of what lies
// above or below it shows beside the text.
const uint8_t* UnderTerminalTexts(const uint8_t* frame, const std::vector<FrameText>& texts) {
  constexpr size_t kRow = kScreenWidth;
  static std::vector<uint8_t> prepared(kRow * kScreenHeight);
  // Only the rows that differ are copied: a page change leaves most of the
  // frame as it was.
  for (size_t y = 0; y < kScreenHeight; ++y) {
    uint8_t* row = prepared.data() + y * kRow;
    if (std::memcmp(row, frame + y * kRow, kRow) != 0) std::memcpy(row, frame + y * kRow, kRow);
  }
  auto pixel = [](int x, int y) -> uint8_t& {
    return prepared[static_cast<size_t>(y) * kRow + static_cast<size_t>(x)];
  };
  for (const FrameText& text : texts) {
    const PixelRect cells = TextCells(text.x, text.y, text.text.size());
    for (int y = cells.top; y <= cells.bottom; ++y) {
      for (int x = cells.left; x <= cells.right; ++x) {
        if (pixel(x, y) == text.colour) pixel(x, y) = text.background;
      }
    }
  }
  for (const PlacedText& placed : PlaceFrameTexts(texts, gPlace)) {
    const FrameText& text = texts[placed.source];
    // The frame rows the text's cell row shows.
    const int row = placed.row - gPlace.top;
    const int top = row * gPlace.cellPixelHeight * kScreenHeight / gPlace.height;
    const int bottom = std::min((row + 1) * gPlace.cellPixelHeight * kScreenHeight / gPlace.height,
                                kScreenHeight) -
                       1;
    // The bar: the run of the text's background through the middle of its
    // glyphs.
    const int middle = std::clamp(text.y + 4, 0, kScreenHeight - 1);
    int left = std::clamp(text.x, 0, kScreenWidth - 1);
    if (pixel(left, middle) != text.background) continue;
    int right = left;
    while (left > 0 && pixel(left - 1, middle) == text.background) --left;
    while (right + 1 < kScreenWidth && pixel(right + 1, middle) == text.background) ++right;
    for (int y = top; y <= bottom; ++y) {
      std::memset(&pixel(left, y), text.background, static_cast<size_t>(right - left) + 1);
    }
  }
  return prepared.data();
}

// Takes the frame as the one shown, and tells which of its rows differ from
// the one shown before (all when none was).
std::vector<bool> TakeShownFrame(const uint8_t* frame) {
  constexpr size_t kRow = kScreenWidth;
  if (gShown.empty()) {
    gShown.assign(frame, frame + kRow * kScreenHeight);
    return std::vector<bool>(kScreenHeight, true);
  }
  std::vector<bool> changed = ChangedFrameRows(gShown.data(), frame);
  for (size_t y = 0; y < kScreenHeight; ++y) {
    if (changed[y]) std::memcpy(gShown.data() + y * kRow, frame + y * kRow, kRow);
  }
  return changed;
}

}  // namespace

std::vector<bool> ChangedFrameRows(const uint8_t* before, const uint8_t* after) {
  constexpr size_t kRow = kScreenWidth;
  std::vector<bool> changed(kScreenHeight);
  for (size_t y = 0; y < kScreenHeight; ++y) {
    changed[y] = std::memcmp(before + y * kRow, after + y * kRow, kRow) != 0;
  }
  return changed;
}

std::vector<ImageRows> ChangedImageRows(const std::vector<bool>& frameRowChanged, int height,
                                        int unit) {
  std::vector<ImageRows> runs;
  for (int y = 0; y < height; ++y) {
    const FrameRows source = ResampledRowSource(y, height);
    bool changed = false;
    for (int row = source.first; row < source.end && !changed; ++row) {
      changed = frameRowChanged[static_cast<size_t>(row)];
    }
    if (!changed) continue;
    const int first = y / unit * unit;
    const int end = std::min((y / unit + 1) * unit, height);
    if (!runs.empty() && runs.back().end >= first) {
      runs.back().end = end;
    } else {
      runs.push_back({first, end});
    }
    y = end - 1;
  }
  return runs;
}

void SetTermLayout(TermMode mode, TermColours colours, const FramePlace& place) {
  ReleaseTermLayout();
  gMode = mode;
  gColours = colours;
  gPlace = place;
  if (mode == kTermSymbols) gSymbols.emplace(place, colours);
}

void EncodeTermFrame(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  if (!gPlace.textReadable) frame = UnderTerminalTexts(frame, texts);
  if (gMode == kTermSymbols) {
    // The texts go into the symbols' own cells. Before the first layout, or
    // after it is released, there are no cells to draw.
    if (gSymbols) gSymbols->Encode(frame, texts, out);
    return;
  }
  const bool whole = gShown.empty();
  // Kitty writes rows over at any pixel row.
  const std::vector<ImageRows> runs = ChangedImageRows(TakeShownFrame(frame), gPlace.height, 1);
  if (!runs.empty()) {
    switch (gMode) {
      case kTermSixel:
        // Sent whole: xterm keeps 16 sixel images and, once it has 16, puts
        // the next in the place of the one that starts highest on the screen,
        // so an image laid over part of an older one would leave the rest
        // empty when the window is next drawn. Which terminal draws the
        // sixel cannot be told from its answers.
        EncodeSixel(frame, gPlace, out);
        break;
      case kTermKitty:
        // Kitty keeps the one image and has its rows written over.
        if (whole) {
          EncodeKitty(frame, gPlace, out);
        } else {
          for (const ImageRows& rows : runs)
            EncodeKittyRows(frame, gPlace, rows.first, rows.end, out);
        }
        break;
      case kTermIterm2:
        EncodeIterm2(frame, gPlace, out);
        break;
      case kTermSymbols:
        break;
    }
  }
  // Where the image's own text is not legible, terminal text is laid over it:
  // again where a new image covers the old texts, else those that changed.
  if (gPlace.textReadable) return;
  if (gMode != kTermKitty && !runs.empty()) gShownTexts.clear();
  std::vector<PlacedText> placed = PlaceFrameTexts(texts, gPlace);
  AppendFrameTexts(placed, gShownTexts, gPlace, gColours, gMode == kTermKitty, out);
  gShownTexts = std::move(placed);
}

void ForgetTermScreen() {
  if (gSymbols) gSymbols->Forget();
  gShown.clear();
  gShownTexts.clear();
}

void ReleaseTermLayout() {
  gSymbols.reset();
  gShown.clear();
  gShownTexts.clear();
}
