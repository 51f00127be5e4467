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

namespace {

TermMode gMode = kTermSymbols;
TermColours gColours = kColoursDirect;
FramePlace gPlace = {};
// Block symbols: the cells last sent.
std::optional<SymbolScreen> gSymbols;

// Where the texts are written as terminal text, the frame is made to match
// the cells they take: drawn this small the frame's own glyphs only come out
// as noise around the terminal's letters, so they are wiped; and a text's bar
// is widened to the whole height of the text's cells, so no strip of what lies
// above or below it shows beside the text.
const uint8_t* UnderTerminalTexts(const uint8_t* frame, const std::vector<FrameText>& texts) {
  static std::vector<uint8_t> prepared(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  std::memcpy(prepared.data(), frame, prepared.size());
  auto pixel = [](int x, int y) -> uint8_t& {
    return prepared[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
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

}  // namespace

void SetTermLayout(TermMode mode, TermColours colours, const FramePlace& place) {
  ReleaseTermLayout();
  gMode = mode;
  gColours = colours;
  gPlace = place;
  if (mode == kTermSymbols) gSymbols.emplace(place, colours);
}

void EncodeTermFrame(const uint8_t* frame, const std::vector<FrameText>& texts, std::string* out) {
  if (!gPlace.textReadable) frame = UnderTerminalTexts(frame, texts);
  switch (gMode) {
    case kTermSymbols:
      // The texts go into the symbols' own cells. Before the first layout, or
      // after it is released, there are no cells to draw.
      if (gSymbols) gSymbols->Encode(frame, texts, out);
      return;
    case kTermSixel:
      EncodeSixel(frame, gPlace, out);
      break;
    case kTermKitty:
      EncodeKitty(frame, gPlace, out);
      break;
    case kTermIterm2:
      EncodeIterm2(frame, gPlace, out);
      break;
  }
  // Where the image's own text is not legible, terminal text is laid over it.
  AppendFrameTexts(texts, gPlace, gColours, gMode == kTermKitty, out);
}

void ForgetTermScreen() {
  if (gSymbols) gSymbols->Forget();
}

void ReleaseTermLayout() {
  gSymbols.reset();
}
