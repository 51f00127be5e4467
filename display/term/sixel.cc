// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/sixel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "display/term/term_text.h"
#include "screen/palette.h"
#include "screen/shrink.h"

namespace {

// Sixel colour registers 0-15 hold our palette, so colour numbers go out as
// register numbers. Sixel colours are percentages.
void AppendSixelPalette(std::string* out) {
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb& rgb = kVgaPalette[colour];
    out->push_back('#');
    AppendNumber(out, colour);
    out->append(";2");
    for (uint8_t component : {rgb.r, rgb.g, rgb.b}) {
      out->push_back(';');
      AppendNumber(out, (component * 100 + 127) / 255);
    }
  }
}

void AppendSixelRun(std::string* out, char sixel, int count) {
  if (count > 3) {
    out->push_back('!');
    AppendNumber(out, count);
    out->push_back(sixel);
  } else if (count > 0) {
    out->append(static_cast<size_t>(count), sixel);
  }
}

}  // namespace

// Our own sixel encoder rather than libchafa's: 1.12 quantises to a palette of
// its own (white comes out at 93%) and uses more than the 16 colour registers
// a VT340 has. Here every frame pixel keeps its exact colour number; below a
// scale of 1 each image pixel takes the most important colour it covers.
void EncodeSixel(const uint8_t* frame, const FramePlace& place, ImageScratch* scratch,
                 std::string* out) {
  EncodeSixelRows(frame, place, 0, place.height, scratch, out);
}

void EncodeSixelRows(const uint8_t* frame, const FramePlace& place, int firstRow, int endRow,
                     ImageScratch* scratch, std::string* out) {
  // The rows at the size they are drawn at.
  std::vector<uint8_t>& sized = scratch->sized;
  const int width = place.width;
  const int height = endRow - firstRow;
  sized.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  ResampleRows(frame, width, place.height, firstRow, endRow, sized.data());
  AppendCursorTo(out, place.left, place.top + firstRow / place.cellPixelHeight);
  // P2=1: pixels left unpainted keep what is under them; every pixel is
  // painted anyway, black included.
  out->append("\x1bP0;1;0q\"1;1;");
  AppendNumber(out, width);
  out->push_back(';');
  AppendNumber(out, height);
  AppendSixelPalette(out);
  // Each band's sixels for every colour, made in one pass over its pixels.
  // The band's commonest colour is painted first as one run over the whole
  // width, and every other colour over it: a pixel painted twice shows the
  // later colour, so the commonest colour's own pattern, most of a dense
  // band's bytes, is never sent.
  // A colour's sixels padded to whole words, so that they are counted a word
  // at a time.
  const size_t stride = (static_cast<size_t>(width) + 7) & ~size_t{7};
  std::vector<uint8_t>& bandBits = scratch->bandBits;
  bandBits.resize(16 * stride);
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    const uint8_t* band = sized.data() + static_cast<size_t>(top) * static_cast<size_t>(width);
    std::fill(bandBits.begin(), bandBits.end(), 0);
    unsigned present = 0;
    for (int row = 0; row < rows; ++row) {
      const uint8_t* pixels = band + static_cast<size_t>(row) * static_cast<size_t>(width);
      for (int x = 0; x < width; ++x) {
        const uint8_t colour = pixels[x] & 15;
        bandBits[colour * stride + static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << row);
        present |= 1u << colour;
      }
    }
    int base = 0;
    int baseCount = -1;
    for (int colour = 0; colour < 16; ++colour) {
      if (!(present & (1u << colour))) continue;
      const uint8_t* bits = bandBits.data() + colour * stride;
      int count = 0;
      for (size_t at = 0; at < stride; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bits + at, sizeof word);
        count += std::popcount(word);
      }
      if (count > baseCount) {
        base = colour;
        baseCount = count;
      }
    }
    out->push_back('#');
    AppendNumber(out, base);
    AppendSixelRun(out, static_cast<char>('?' + (1 << rows) - 1), width);
    for (int colour = 0; colour < 16; ++colour) {
      if (colour == base || !(present & (1u << colour))) continue;
      out->append("$#");
      AppendNumber(out, colour);
      const uint8_t* bits = bandBits.data() + colour * stride;
      char runSixel = 0;
      int run = 0;
      for (int x = 0; x < width; ++x) {
        const char sixel = static_cast<char>('?' + bits[x]);
        if (sixel == runSixel) {
          ++run;
          continue;
        }
        AppendSixelRun(out, runSixel, run);
        runSixel = sixel;
        run = 1;
      }
      // A run of empty sixels at the end paints nothing and is left out.
      if (runSixel != '?') AppendSixelRun(out, runSixel, run);
    }
    out->push_back('-');
  }
  out->append("\x1b\\");
}
