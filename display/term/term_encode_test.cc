// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "screen/shown_text.h"
#include "tests/drawn_page.h"
#include "tests/frame_png.h"
#include "tests/term_images.h"

namespace {

// Which rows of an image go again: those made from a changed frame row, in
// whole cells where the image must start at one, cut at the image's bottom.
TEST(TermEncode, ChangedImageRows) {
  struct {
    const char* name;
    std::vector<int> changed;  // frame rows
    int height, unit;
    std::vector<ImageRows> rows;
  } table[] = {
      {"nothing", {}, 480, 1, {}},
      {"status and band", {10, 17, 113, 368}, 480, 1, {{10, 11}, {17, 18}, {113, 114}, {368, 369}}},
      {"neighbours join", {10, 11, 12}, 480, 1, {{10, 13}}},
      {"whole cells", {10, 17, 113, 368}, 480, 13, {{0, 26}, {104, 117}, {364, 377}}},
      {"cells that touch join", {12, 13}, 480, 13, {{0, 26}}},
      {"the last cell cut", {479}, 480, 13, {{468, 480}}},
      {"scale 2", {10}, 960, 1, {{20, 22}}},
      {"shrunk", {11}, 240, 1, {{5, 6}}},
      {"shrunk in cells", {0, 479}, 330, 16, {{0, 16}, {320, 330}}},
  };
  for (const auto& row : table) {
    std::vector<bool> changed(kScreenHeight);
    for (int y : row.changed) changed[static_cast<size_t>(y)] = true;
    EXPECT_EQ(ChangedImageRows(changed, row.height, row.unit), row.rows) << row.name;
  }
}

// The background each cell shows after the bytes (-1: the terminal's own), as
// the texts written in direct colour and the erasing of a line's end leave
// it. The images' strings are passed over.
std::vector<int> CellBackgrounds(const std::string& out, const TermSize& size) {
  std::vector<int> cells(static_cast<size_t>(size.cols) * size.rows, -1);
  auto at = [&](int col, int row) -> int& {
    EXPECT_TRUE(col >= 0 && col < size.cols && row >= 0 && row < size.rows) << col << "," << row;
    const auto x = static_cast<size_t>(std::clamp(col, 0, size.cols - 1));
    const auto y = static_cast<size_t>(std::clamp(row, 0, size.rows - 1));
    return cells[y * static_cast<size_t>(size.cols) + x];
  };
  int col = 0, row = 0, background = -1;
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 2, "\x1bP") == 0 || out.compare(i, 2, "\x1b_") == 0) {
      i = out.find("\x1b\\", i) + 2;
      continue;
    }
    if (out.compare(i, 2, "\x1b[") == 0) {
      const size_t end = out.find_first_not_of("0123456789;", i + 2);
      std::vector<int> numbers;
      for (size_t from = i + 2; from <= end;) {
        const size_t next = std::min(out.find(';', from), end);
        numbers.push_back(std::atoi(out.substr(from, next - from).c_str()));
        from = next + 1;
      }
      if (out[end] == 'H') {
        row = numbers.at(0) - 1;
        col = numbers.at(1) - 1;
      } else if (out[end] == 'K') {
        for (int x = col; x < size.cols; ++x) at(x, row) = background;
      } else if (out[end] == 'm') {
        for (size_t k = 0; k < numbers.size(); ++k) {
          if (numbers[k] == 0) background = -1;
          if (numbers[k] != 38 && numbers[k] != 48) continue;
          const Rgb rgb = {static_cast<uint8_t>(numbers.at(k + 2)),
                           static_cast<uint8_t>(numbers.at(k + 3)),
                           static_cast<uint8_t>(numbers.at(k + 4))};
          if (numbers[k] == 48) {
            const auto vga = std::find_if(
                std::begin(kVgaPalette), std::end(kVgaPalette), [&rgb](const Rgb& colour) {
                  return colour.r == rgb.r && colour.g == rgb.g && colour.b == rgb.b;
                });
            background = static_cast<int>(vga - std::begin(kVgaPalette));
          }
          k += 4;
        }
      } else {
        ADD_FAILURE() << "CSI " << out[end];
      }
      i = end + 1;
      continue;
    }
    // One cell for each character, on its first byte.
    if ((static_cast<uint8_t>(out[i]) & 0xc0) != 0x80) at(col++, row) = background;
    ++i;
  }
  return cells;
}

// Where the texts are terminal text over an image, each text's cell row shows
// its bar's colour from its top to its bottom across the frame: the image's
// pixels, and below the image, where it ends inside the cell row, the cells'
// backgrounds. A cell written in shows over a sixel image; kitty lays the
// image above the cells' backgrounds.
TEST(TermEncode, TextsSitOnTheirBarsOverTheirWholeCellRows) {
  const DrawnPage page = DrawTestPage(kTonePage, 1);
  const TermSize sizes[] = {
      {80, 24, 480, 312},   // xterm's 6x13 cells: the image ends inside the last cell row
      {80, 25, 720, 450},   // 9x18: the image ends with a cell row
      {100, 30, 800, 480},  // 8x16
      {90, 30, 630, 420},   // 7x14
      {60, 20, 600, 400},   // 10x20
      {40, 12, 240, 156},   // a small terminal
  };
  for (const TermMode mode : {kTermSixel, kTermKitty}) {
    for (const TermSize& size : sizes) {
      const FramePlace place =
          LayOutFrame(mode, kNoMultiplexer, size, kAssumedSixelMax, kAssumedSixelMax).place;
      const std::string name = std::string(TermModeName(mode)) + " " + std::to_string(size.cols) +
                               "x" + std::to_string(size.rows) + " image " +
                               std::to_string(place.width) + "x" + std::to_string(place.height);
      ASSERT_FALSE(place.textReadable) << name;
      TermEncoder encoder;
      SetTermLayout(&encoder, mode, kColoursDirect, place);
      std::string out, error;
      EncodeTermFrame(&encoder, page.frame.data(), page.texts, &out);
      std::vector<int> pixels;  // row by row
      if (mode == kTermSixel) {
        const SixelImage image = ReadSixel(out.substr(0, out.find("\x1b\\") + 2));
        error = image.error;
        pixels = image.pixels;
      } else {
        const DecodedPng image = DecodePalettedPng(KittyPng(out, &error));
        error += image.error;
        pixels.assign(image.pixels.begin(), image.pixels.end());
      }
      ASSERT_EQ(error, "") << name;
      ASSERT_EQ(pixels.size(), static_cast<size_t>(place.width) * place.height) << name;
      std::vector<const int*> imageRows;
      for (auto row = pixels.begin(); row != pixels.end(); row += place.width) {
        imageRows.push_back(&*row);
      }
      const std::vector<int> backgrounds = CellBackgrounds(out, size);
      const std::vector<PlacedText> placed = PlaceFrameTexts(page.texts, place);
      ASSERT_EQ(placed.size(), page.texts.size()) << name;
      for (const PlacedText& text : placed) {
        const int top = (text.row - place.top) * place.cellPixelHeight;
        int wrong = 0;
        std::string first;
        const auto rowCells = backgrounds.begin() + text.row * size.cols + place.left;
        for (int y = top; y < top + place.cellPixelHeight; ++y) {
          for (int x = 0; x < place.width; ++x) {
            const int cell = rowCells[x / place.cellPixelWidth];
            const bool image = y < place.height && (mode == kTermKitty || cell < 0);
            const int shown = image ? imageRows[y][x] : cell;
            if (shown == text.background) continue;
            if (wrong++ == 0) {
              first = std::to_string(x) + "," + std::to_string(y) + (image ? " image " : " cell ") +
                      std::to_string(shown);
            }
          }
        }
        EXPECT_EQ(wrong, 0) << name << " \"" << CellsText(text.text, ShownAs::kCellsBoxed)
                            << "\" in cell row " << text.row << ": first at " << first;
      }
    }
  }
}

}  // namespace
