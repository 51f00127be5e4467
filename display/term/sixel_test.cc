// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/sixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/term/term_encode.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "screen/shrink.h"
#include "tests/drawn_page.h"
#include "tests/term_images.h"

namespace {

std::vector<uint8_t> LinesFrame() {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 9; y <= 17; ++y) frame[y * kScreenWidth + x] = 1;
    frame[40 * kScreenWidth + x] = 15;
    if (x % 2 == 0) frame[151 * kScreenWidth + x] = 14;  // the dotted marker
  }
  for (int y = 64; y < 300; ++y) frame[y * kScreenWidth + 103] = 2;
  for (int x = 300; x < 340; ++x) frame[300 * kScreenWidth + x] = 4;
  frame[kScreenWidth * kScreenHeight - 1] = 12;  // the last pixel, in the last band
  return frame;
}

TEST(Sixel, ImageShowsEveryPixelInItsColour) {
  const std::vector<uint8_t> lines = LinesFrame();
  // Bands where the waveform's colour outnumbers the background's.
  const std::vector<uint8_t> noise = DrawTestPage(kNoisePage, 1).frame;
  struct {
    const char* name;
    const std::vector<uint8_t>& frame;
    FramePlace place;
  } table[] = {
      {"scale 1", lines, {3, 2, 107, 37, 640, 480, 6, 13, true, 110}},
      // Shrunk, with a last band of three rows.
      {"shrunk", lines, {0, 0, 8, 3, 44, 33, 6, 13, false, 80}},
      {"noise", noise, {0, 0, 61, 23, 608, 456, 10, 20, false, 80}},
  };
  for (const auto& row : table) {
    const std::vector<uint8_t>& frame = row.frame;
    const FramePlace& place = row.place;
    std::string out;
    ImageScratch scratch;
    EncodeSixel(frame.data(), place, &scratch, &out);
    const SixelImage image = ReadSixel(out);
    ASSERT_EQ(image.error, "") << row.name;
    EXPECT_EQ(image.col, place.left) << row.name;
    EXPECT_EQ(image.row, place.top) << row.name;
    ASSERT_EQ(image.width, place.width) << row.name;
    ASSERT_EQ(image.height, place.height) << row.name;
    // Registers 0-15 hold the VGA colours.
    for (int colour = 0; colour < 16; ++colour) {
      ASSERT_TRUE(image.defined[colour]) << row.name << " " << colour;
      const uint8_t vga[3] = {kVgaPalette[colour].r, kVgaPalette[colour].g, kVgaPalette[colour].b};
      for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::abs(image.registers[colour][i] * 255 - vga[i] * 100), 128)
            << row.name << " register " << colour;
      }
    }
    std::vector<uint8_t> sized(static_cast<size_t>(place.width) * place.height);
    ResampleFrame(frame.data(), place.width, place.height, sized.data());
    const std::vector<int> expected(sized.begin(), sized.end());
    EXPECT_EQ(image.pixels, expected) << row.name;
  }
}

// Each band paints its commonest colour first, over the whole width, and the
// other colours over it: the commonest colour's own pattern is never sent.
TEST(Sixel, EachBandStartsWithItsCommonestColour) {
  // Three bands at scale 1, whose commonest colour is the middle, the lowest
  // and the highest number of those they hold: grey under a white row and a
  // green dot; black under a blue half row; red under one row's half of blue.
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 0; y < 5; ++y) frame[y * kScreenWidth + x] = 7;
    frame[5 * kScreenWidth + x] = 15;
    if (x < kScreenWidth / 2) frame[8 * kScreenWidth + x] = 1;
    for (int y = 12; y < 18; ++y) frame[y * kScreenWidth + x] = y == 12 && x % 2 ? 1 : 4;
  }
  frame[3 * kScreenWidth + 7] = 2;
  const FramePlace place = {0, 0, 107, 37, 640, 480, 6, 13, true, 110};
  std::string out;
  ImageScratch scratch;
  EncodeSixelRows(frame.data(), place, 0, 18, &scratch, &out);
  const SixelImage image = ReadSixel(out);
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.bandFirstColours, (std::vector<int>{7, 0, 4}));
  const std::vector<int> expected(frame.begin(), frame.begin() + 18 * kScreenWidth);
  EXPECT_EQ(image.pixels, expected);
}

// Where the frame's 8x8 text is too small to read, the text is written as
// terminal text over the image, its glyphs are wiped from under it and its bar
// fills its cells' height; at a whole scale the image shows them itself.
TEST(Sixel, TextsTooSmallToReadAreTerminalText) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int y = 9; y <= 17; ++y)
    for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = 1;
  for (int x = 12; x < 36; x += 2) frame[12 * kScreenWidth + x] = 15;  // glyph bits
  const std::vector<FrameText> texts = {{12, 10, U"Pos", 15, 1}};
  struct {
    TermSize size;
    std::string text;  // written after the image
    bool glyphsShown;
  } table[] = {
      {{80, 30, 480, 390}, "\x1b[2;2H\x1b[0;38;2;255;255;255;48;2;0;0;170mPos\x1b[0m", false},
      {{110, 42, 660, 546}, "", true},
  };
  for (const auto& row : table) {
    const FramePlace place = FitFrame(kTermSixel, row.size, kAssumedSixelMax, kAssumedSixelMax);
    TermEncoder encoder;
    SetTermLayout(&encoder, kTermSixel, kColoursDirect, place);
    std::string out;
    EncodeTermFrame(&encoder, frame.data(), texts, &out);
    ReleaseTermLayout(&encoder);
    const size_t end = out.find("\x1b\\") + 2;
    EXPECT_EQ(out.substr(end), row.text) << row.size.cols;
    const SixelImage image = ReadSixel(out.substr(0, end));
    ASSERT_EQ(image.error, "") << row.size.cols;
    const bool glyphs =
        std::find(image.pixels.begin(), image.pixels.end(), 15) != image.pixels.end();
    EXPECT_EQ(glyphs, row.glyphsShown) << row.size.cols;
    if (row.glyphsShown) continue;
    // The bar fills the text's whole cell row (the image's first), so no black
    // shows above it beside the text.
    const auto cellRowEnd = image.pixels.begin() + place.cellPixelHeight * image.width;
    EXPECT_TRUE(std::all_of(image.pixels.begin(), cellRowEnd, [](int p) { return p == 1; }));
  }
}

// Rows of the image alone, as an image of their own placed at their first
// cell row: the same pixels the whole image has there.
TEST(Sixel, RowsAloneAreThoseOfTheWholeImage) {
  const std::vector<uint8_t> frame = LinesFrame();
  const FramePlace place = {3, 2, 107, 37, 640, 480, 6, 13, true, 110};
  std::vector<uint8_t> sized(static_cast<size_t>(place.width) * place.height);
  ResampleFrame(frame.data(), place.width, place.height, sized.data());
  for (const auto& [first, end] : {std::pair{0, 26}, std::pair{104, 377}, std::pair{468, 480}}) {
    std::string out;
    ImageScratch scratch;
    EncodeSixelRows(frame.data(), place, first, end, &scratch, &out);
    const SixelImage image = ReadSixel(out);
    ASSERT_EQ(image.error, "") << first;
    EXPECT_EQ(image.row, place.top + first / place.cellPixelHeight) << first;
    EXPECT_EQ(image.col, place.left) << first;
    ASSERT_EQ(image.height, end - first) << first;
    const std::vector<int> expected(sized.begin() + first * place.width,
                                    sized.begin() + end * place.width);
    EXPECT_EQ(image.pixels, expected) << first;
  }
}

// A terminal that keeps a limited number of sixel images (xterm: 16) may drop
// the one under an image laid over part of it: a page change sends the whole
// image, and a frame with nothing new sends nothing.
TEST(Sixel, AChangedFrameGoesWholeAndAnUnchangedOneNotAtAll) {
  const DrawnPage pages[] = {DrawTestPage(kTonePage, 1), DrawTestPage(kTonePage, 2)};
  const FramePlace place =
      FitFrame(kTermSixel, {110, 42, 660, 546}, kAssumedSixelMax, kAssumedSixelMax);
  TermEncoder encoder;
  SetTermLayout(&encoder, kTermSixel, kColoursDirect, place);
  std::string first, second, again;
  EncodeTermFrame(&encoder, pages[0].frame.data(), pages[0].texts, &first);
  EncodeTermFrame(&encoder, pages[1].frame.data(), pages[1].texts, &second);
  EncodeTermFrame(&encoder, pages[1].frame.data(), pages[1].texts, &again);
  ReleaseTermLayout(&encoder);
  const SixelImage image = ReadSixel(second);
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.row, place.top);
  EXPECT_EQ(image.height, place.height);
  EXPECT_EQ(again, "");
}

}  // namespace
