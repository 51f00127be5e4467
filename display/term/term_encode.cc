// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_encode.h"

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

// Where the texts are written as terminal text, the frame's own glyphs are
// wiped from under them first: drawn this small they only come out as noise
// in the cells around the terminal's letters.
const uint8_t* WithoutGlyphs(const uint8_t* frame, const std::vector<FrameText>& texts) {
  static std::vector<uint8_t> wiped(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  std::memcpy(wiped.data(), frame, wiped.size());
  for (const FrameText& text : texts) {
    const PixelRect cells = TextCells(text.x, text.y, text.text.size());
    for (int y = cells.top; y <= cells.bottom; ++y) {
      for (int x = cells.left; x <= cells.right; ++x) {
        uint8_t& pixel = wiped[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
        if (pixel == text.colour) pixel = text.background;
      }
    }
  }
  return wiped.data();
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
  if (!gPlace.textReadable) frame = WithoutGlyphs(frame, texts);
  switch (gMode) {
    case kTermSymbols:
      // The texts go into the symbols' own cells.
      gSymbols->Encode(frame, texts, out);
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
  AppendFrameTexts(texts, gPlace, gColours, out);
}

void ForgetTermScreen() {
  if (gSymbols) gSymbols->Forget();
}

void ReleaseTermLayout() {
  gSymbols.reset();
}
