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

// The frame rows the terminal's cell row shows.
FrameRows CellRowFrameRows(const FramePlace& place, int cellRow) {
  const int row = cellRow - place.top;
  return {
      row * place.cellPixelHeight * kScreenHeight / place.height,
      std::min((row + 1) * place.cellPixelHeight * kScreenHeight / place.height, kScreenHeight)};
}

// Where the texts are written as terminal text, the frame is made to match
// the cells they take: drawn this small the frame's own glyphs only come out
// as noise around the terminal's letters, so they are wiped; and a text's bar
// is widened to the whole height of the text's cells, so no strip of what lies
// above or below it shows beside the text. Where the image ends inside a
// text's cell row, the text is spread over its bar's cells there, whose
// backgrounds carry the bar on below the image.
void WipeUnderTerminalTexts(TermEncoder* encoder, const std::vector<FrameText>& texts,
                            std::vector<PlacedText>* placed) {
  constexpr size_t kRow = kScreenWidth;
  auto pixel = [encoder](int x, int y) -> uint8_t& {
    return encoder->prepared[static_cast<size_t>(y) * kRow + static_cast<size_t>(x)];
  };
  for (const FrameText& text : texts) {
    const PixelRect cells = TextCells(text.x, text.y, text.text.size());
    for (int y = cells.top; y <= cells.bottom; ++y) {
      uint8_t* row = &pixel(0, y);
      for (int x = cells.left; x <= cells.right; ++x) {
        row[x] = row[x] == text.colour ? text.background : row[x];
      }
    }
  }
  for (PlacedText& shown : *placed) {
    const FrameText& text = texts[shown.source];
    // The bar: the run of the text's background through the middle of its
    // glyphs.
    const int middle = std::clamp(text.y + 4, 0, kScreenHeight - 1);
    int left = std::clamp(text.x, 0, kScreenWidth - 1);
    if (pixel(left, middle) != text.background) continue;
    int right = left;
    while (left > 0 && pixel(left - 1, middle) == text.background) --left;
    while (right + 1 < kScreenWidth && pixel(right + 1, middle) == text.background) ++right;
    const FrameRows rows = CellRowFrameRows(encoder->place, shown.row);
    for (int y = rows.first; y < rows.end; ++y) {
      std::memset(&pixel(left, y), text.background, static_cast<size_t>(right - left) + 1);
    }
    if (!ImageEndsInCellRow(encoder->place, shown.row)) continue;
    // The cells that show any of the bar's image columns.
    const int cw = encoder->place.cellPixelWidth;
    const int firstColumn = (left * encoder->place.width + kScreenWidth - 1) / kScreenWidth;
    const int endColumn = ((right + 1) * encoder->place.width + kScreenWidth - 1) / kScreenWidth;
    const int firstCell = encoder->place.left + firstColumn / cw;
    const int endCell = std::min(encoder->place.left + (endColumn + cw - 1) / cw,
                                 encoder->place.left + encoder->place.cols);
    if (shown.col > firstCell) {
      shown.text.insert(0, static_cast<size_t>(shown.col - firstCell), U' ');
      shown.col = firstCell;
    }
    const int textEnd = shown.col + static_cast<int>(shown.text.size());
    if (textEnd < endCell) shown.text.append(static_cast<size_t>(endCell - textEnd), U' ');
  }
}

// Takes the frame, prepared for the terminal texts placed (none where the
// frame's own are legible, each spread over its bar where the image ends
// inside its cell row), as the one shown, and tells which of its rows
// differ from the one prepared before (all when none was). The frame is
// compared once: only the rows the texts are laid over are compared after
// they are made.
std::vector<bool> PrepareFrame(TermEncoder* encoder, const uint8_t* frame,
                               const std::vector<FrameText>& texts,
                               std::vector<PlacedText>* placed) {
  std::vector<uint8_t>& prepared = encoder->prepared;
  constexpr size_t kRow = kScreenWidth;
  const bool first = prepared.empty();
  if (first) prepared.resize(kRow * kScreenHeight);
  std::vector<bool> changed(kScreenHeight, first);
  std::vector<bool> underTexts(kScreenHeight, false);
  if (!encoder->place.textReadable) {
    auto mark = [&underTexts](int top, int end) {
      for (int y = std::max(top, 0); y < std::min(end, kScreenHeight); ++y) {
        underTexts[static_cast<size_t>(y)] = true;
      }
    };
    for (const FrameText& text : texts) {
      const PixelRect cells = TextCells(text.x, text.y, text.text.size());
      mark(cells.top, cells.bottom + 1);
    }
    for (const PlacedText& text : *placed) {
      const FrameRows rows = CellRowFrameRows(encoder->place, text.row);
      mark(rows.first, rows.end);
    }
  }
  std::vector<uint8_t> before;
  for (size_t y = 0; y < kScreenHeight; ++y) {
    uint8_t* row = prepared.data() + y * kRow;
    const uint8_t* source = frame + y * kRow;
    if (underTexts[y]) {
      before.insert(before.end(), row, row + kRow);
      std::memcpy(row, source, kRow);
    } else if (std::memcmp(row, source, kRow) != 0) {
      std::memcpy(row, source, kRow);
      changed[y] = true;
    }
  }
  if (encoder->place.textReadable) return changed;
  WipeUnderTerminalTexts(encoder, texts, placed);
  const uint8_t* old = before.data();
  for (size_t y = 0; y < kScreenHeight; ++y) {
    if (!underTexts[y]) continue;
    if (std::memcmp(old, prepared.data() + y * kRow, kRow) != 0) changed[y] = true;
    old += kRow;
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

void SetTermLayout(TermEncoder* encoder, TermMode mode, TermColours colours,
                   const FramePlace& place) {
  ReleaseTermLayout(encoder);
  encoder->mode = mode;
  encoder->colours = colours;
  encoder->place = place;
  if (mode == kTermSymbols) encoder->symbols.emplace(place, colours, encoder->textShownAs);
}

void EncodeTermFrame(TermEncoder* encoder, const uint8_t* frame,
                     const std::vector<FrameText>& texts, std::string* out) {
  const FramePlace& place = encoder->place;
  const bool whole = encoder->prepared.empty();
  std::vector<PlacedText> placed;
  if (!place.textReadable) placed = PlaceFrameTexts(texts, place);
  const std::vector<bool> changed = PrepareFrame(encoder, frame, texts, &placed);
  frame = encoder->prepared.data();
  if (encoder->mode == kTermSymbols) {
    // The texts go into the symbols' own cells. Before the first layout, or
    // after it is released, there are no cells to draw.
    if (encoder->symbols) encoder->symbols->Encode(frame, changed, texts, out);
    return;
  }
  // Kitty writes rows over at any pixel row.
  const std::vector<ImageRows> runs = ChangedImageRows(changed, place.height, 1);
  if (!runs.empty()) {
    switch (encoder->mode) {
      case kTermSixel:
        // Sent whole: xterm keeps 16 sixel images and, once it has 16, puts
        // the next in the place of the one that starts highest on the screen,
        // so an image laid over part of an older one would leave the rest
        // empty when the window is next drawn. Which terminal draws the
        // sixel cannot be told from its answers.
        EncodeSixel(frame, place, &encoder->scratch, out);
        break;
      case kTermKitty:
        // Kitty keeps the one image and has its rows written over.
        if (whole) {
          EncodeKitty(frame, place, encoder->kittyImageId, &encoder->scratch, out);
        } else {
          for (const ImageRows& rows : runs)
            EncodeKittyRows(frame, place, encoder->kittyImageId, rows.first, rows.end,
                            &encoder->scratch, out);
        }
        break;
      case kTermIterm2:
        EncodeIterm2(frame, place, &encoder->scratch, out);
        break;
      case kTermSymbols:
        break;
    }
  }
  // Where the image's own text is not legible, terminal text is laid over it:
  // again where a new image covers the old texts, else those that changed.
  if (place.textReadable) return;
  if (encoder->mode != kTermKitty && !runs.empty()) encoder->shownTexts.clear();
  AppendFrameTexts(placed, encoder->shownTexts, place, encoder->colours, encoder->textShownAs,
                   encoder->mode == kTermKitty, out);
  encoder->shownTexts = std::move(placed);
}

void ForgetTermScreen(TermEncoder* encoder) {
  if (encoder->symbols) encoder->symbols->Forget();
  encoder->prepared.clear();
  encoder->shownTexts.clear();
}

void ReleaseTermLayout(TermEncoder* encoder) {
  encoder->symbols.reset();
  encoder->prepared.clear();
  encoder->shownTexts.clear();
}
