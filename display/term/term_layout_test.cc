// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "screen/framebuffer.h"

namespace {

// The sizes come from the terminal: one reporting absurd pixels must not
// make the program draw, encode or send an image of gigabytes.
TEST(TermLayout, AnImageStaysWithinItsLimitWhateverTheTerminalReports) {
  const TermSize sizes[] = {{100, 40, 65535, 65535}, {1, 1, 65535, 65535}, {65535, 2, 65535, 20}};
  for (TermMode mode : {kTermSixel, kTermKitty, kTermIterm2}) {
    for (const TermSize& size : sizes) {
      const FramePlace place = FitFrame(mode, size, 65535, 65535);
      EXPECT_LE(place.width, kMaxImageSide) << TermModeName(mode) << " " << size.cols;
      EXPECT_LE(place.height, kMaxImageSide) << TermModeName(mode) << " " << size.cols;
      EXPECT_EQ(place.width * 3, place.height * 4) << TermModeName(mode) << " " << size.cols;
    }
  }
}

TEST(TermLayout, FitKeepsTheShapeAndWholeScales) {
  struct {
    const char* name;
    TermMode mode;
    TermSize size;
    FramePlace place;  // left, top, cols, rows, width, height, cell size, readable, width
    int maxSize = 0;   // the largest image, 0: no limit
  } table[] = {
      // xterm 6x13 cells with a border: 110x42 holds 640x480 once, with a
      // free bottom line.
      {"sixel scale 1",
       kTermSixel,
       {110, 42, 664, 550},
       {2, 3, 107, 37, 640, 480, 6, 13, true, 110}},
      {"sixel scale 2",
       kTermSixel,
       {220, 80, 1320, 1040},
       {3, 3, 214, 74, 1280, 960, 6, 13, true, 220}},
      {"sixel too small",
       kTermSixel,
       {80, 30, 484, 394},
       {0, 1, 80, 28, 480, 360, 6, 13, false, 80}},
      {"kitty no pixels", kTermKitty, {80, 24, 0, 0}, {10, 0, 61, 23, 488, 366, 8, 16, false, 80}},
      {"kitty 10x20",
       kTermKitty,
       {100, 40, 1000, 800},
       {18, 8, 64, 24, 640, 480, 10, 20, true, 100}},
      {"symbols 80x24", kTermSymbols, {80, 24, 0, 0}, {8, 0, 64, 24, 512, 384, 8, 16, false, 80}},
      {"symbols 80x25", kTermSymbols, {80, 25, 0, 0}, {7, 0, 66, 25, 528, 400, 8, 16, false, 80}},
      {"symbols wide", kTermSymbols, {200, 30, 0, 0}, {60, 0, 80, 30, 640, 480, 8, 16, false, 200}},
      {"symbols tall", kTermSymbols, {40, 60, 0, 0}, {0, 22, 40, 15, 320, 240, 8, 16, false, 40}},
      {"symbols square cells",
       kTermSymbols,
       {80, 24, 800, 240},
       {24, 0, 32, 24, 320, 240, 10, 10, false, 80}},
      // xterm shows no sixel image larger than 1000x1000 unless told to.
      {"sixel at xterm's limit",
       kTermSixel,
       {220, 80, 1320, 1040},
       {57, 22, 107, 37, 640, 480, 6, 13, true, 220},
       1000},
      {"sixel under a smaller limit",
       kTermSixel,
       {110, 42, 664, 550},
       {5, 4, 100, 35, 600, 450, 6, 13, false, 110},
       600},
      {"one cell", kTermSymbols, {1, 1, 0, 0}, {0, 0, 1, 1, 8, 16, 8, 16, false, 1}},
  };
  for (const auto& row : table) {
    FramePlace got = FitFrame(row.mode, row.size, row.maxSize, row.maxSize);
    const FramePlace& want = row.place;
    EXPECT_EQ(got.left, want.left) << row.name;
    EXPECT_EQ(got.top, want.top) << row.name;
    EXPECT_EQ(got.cols, want.cols) << row.name;
    EXPECT_EQ(got.rows, want.rows) << row.name;
    EXPECT_EQ(got.width, want.width) << row.name;
    EXPECT_EQ(got.height, want.height) << row.name;
    EXPECT_EQ(got.cellPixelWidth, want.cellPixelWidth) << row.name;
    EXPECT_EQ(got.cellPixelHeight, want.cellPixelHeight) << row.name;
    EXPECT_EQ(got.textReadable, want.textReadable) << row.name;
    EXPECT_EQ(got.screenCols, want.screenCols) << row.name;
    EXPECT_LE(got.left + got.cols, row.size.cols) << row.name;
    EXPECT_LE(got.top + got.rows, row.size.rows) << row.name;
    if (row.mode != kTermSymbols) {
      EXPECT_EQ(got.width * 3, got.height * 4) << row.name;
      // Centred in the terminal's pixels within a cell, the free bottom line
      // included.
      const int cw = got.cellPixelWidth;
      const int ch = got.cellPixelHeight;
      EXPECT_LE(std::abs(2 * got.left * cw + got.width - row.size.cols * cw), 2 * cw) << row.name;
      EXPECT_LE(std::abs(2 * got.top * ch + got.height - row.size.rows * ch), 2 * ch) << row.name;
    }
    if (row.maxSize > 0) {
      EXPECT_LE(got.width, row.maxSize) << row.name;
      EXPECT_LE(got.height, row.maxSize) << row.name;
    }
  }
}

// The terminal's sixel limits bound the image's width and height each on its
// own; inside tmux a sixel image with texts written over it becomes symbols.
TEST(TermLayout, LayoutKeepsWithinTheSixelLimitsAndTmuxsRule) {
  const TermSize large = {200, 60, 2000, 1200};  // 10x20 cells
  const TermSize small = {80, 24, 640, 384};     // 8x16 cells
  struct {
    const char* name;
    TermSize size;
    int maxWidth, maxHeight;
    TermMode chosen;
    Multiplexer multiplexer;
    TermMode mode;
    int width, height;
  } table[] = {
      {"wide limit", large, 1300, 500, kTermSixel, kNoMultiplexer, kTermSixel, 640, 480},
      {"tall limit", large, 700, 2000, kTermSixel, kNoMultiplexer, kTermSixel, 640, 480},
      {"wide limit, scale 2", large, 2000, 1000, kTermSixel, kNoMultiplexer, kTermSixel, 1280, 960},
      {"narrow limit", large, 1000, 2000, kTermSixel, kNoMultiplexer, kTermSixel, 640, 480},
      {"kitty has no sixel limit", large, 100, 100, kTermKitty, kNoMultiplexer, kTermKitty, 1280,
       960},
      {"tmux, texts over the image", small, 1000, 1000, kTermSixel, kTmux, kTermSymbols, 512, 384},
      {"tmux, texts in the image", large, 1000, 1000, kTermSixel, kTmux, kTermSixel, 640, 480},
      {"screen, small", small, 1000, 1000, kTermSixel, kOtherMultiplexer, kTermSixel, 488, 366},
  };
  for (const auto& row : table) {
    const FrameLayout layout =
        LayOutFrame(row.chosen, row.multiplexer, row.size, row.maxWidth, row.maxHeight);
    EXPECT_EQ(layout.mode, row.mode) << row.name;
    EXPECT_EQ(layout.place.width, row.width) << row.name;
    EXPECT_EQ(layout.place.height, row.height) << row.name;
  }
}

TEST(TermLayout, TextsKeepTheirPlacesAndNeverShareARow) {
  // The viewer's three texts: the status line and the two lines of the
  // information bar, which fall into one row at 24 rows.
  std::vector<FrameText> texts = {
      {12, 10, U" Position: 0/1000, Sampling-level: 90" + std::u32string(40, U' '), 15, 1},
      {5, 461, U"File: SONG.WAV", 4, 7},
      {5, 470, U"SR=11025  8 bit, mono", 4, 7},
  };
  FramePlace place = FitFrame(kTermSymbols, {80, 24, 0, 0});  // 64x24 from column 8
  std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].row, 0);
  EXPECT_EQ(placed[0].col, 8 + 1);
  EXPECT_EQ(placed[0].text.size(), 63u);  // cut at the frame's right edge
  EXPECT_EQ(placed[1].row, 22);           // pushed up by the rate line
  EXPECT_EQ(placed[1].text, U"File: SONG.WAV");
  EXPECT_EQ(placed[2].row, 23);
  EXPECT_EQ(placed[2].col, 8);
  EXPECT_EQ(placed[2].background, 7);

  // A frame two rows high has no row left for the topmost text.
  FramePlace tiny = FitFrame(kTermSymbols, {4, 2, 0, 0});
  EXPECT_EQ(PlaceFrameTexts(texts, tiny).size(), static_cast<size_t>(tiny.rows));
}

TEST(TermLayout, TextsRunOnToTheTerminalsEdge) {
  const std::u32string status = U" Position: 0/33075, Sampling-level: 90";
  const std::vector<FrameText> texts = {{12, 10, status + std::u32string(20, U' '), 15, 1}};
  struct {
    const char* name;
    TermSize size;
    std::u32string shown;
  } table[] = {
      // 18 columns of frame from column 157: the rest runs on, its bar's
      // spaces past the frame left out.
      {"wide and short", {333, 7, 0, 0}, status},
      {"room for part of it", {60, 7, 0, 0}, status.substr(0, 60 - 21)},
      {"spaces kept inside the frame", {80, 24, 0, 0}, status + std::u32string(20, U' ')},
  };
  for (const auto& row : table) {
    FramePlace place = FitFrame(kTermSymbols, row.size);
    std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
    ASSERT_EQ(placed.size(), 1u) << row.name;
    EXPECT_EQ(placed[0].text, row.shown) << row.name;
    EXPECT_LE(placed[0].col + static_cast<int>(placed[0].text.size()), row.size.cols) << row.name;
  }
}

TEST(TermLayout, TextBackgroundIsTheCommonestOtherColour) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int y = 9; y <= 17; ++y)
    for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = 1;
  for (int x = 12; x < 100; x += 3) frame[12 * kScreenWidth + x] = 15;  // glyph bits
  EXPECT_EQ(TextBackground(frame.data(), 12, 10, 10, 15), 1);
  EXPECT_EQ(TextBackground(frame.data(), 12, 15, 10, 15), 0);   // mostly over black rows
  EXPECT_EQ(TextBackground(frame.data(), 630, 475, 50, 4), 0);  // clipped at the edges
}

// The pointer's cell is read back as the frame column under its middle,
// from the layouts FitFrame makes.
TEST(TermLayout, APointersCellIsTheFrameColumnUnderItsMiddle) {
  struct {
    const char* name;
    TermMode mode;
    TermSize size;
    PointerCell cell;
    int column;
  } table[] = {
      // xterm's 6x13 cells, 110x42: the image at scale 1 from cell 2, 3.
      {"sixel: first cell", kTermSixel, {110, 42, 664, 550}, {2, 3}, 3},
      {"sixel: second cell", kTermSixel, {110, 42, 664, 550}, {3, 3}, 9},
      {"sixel: last cell", kTermSixel, {110, 42, 664, 550}, {108, 39}, 639},
      {"sixel: left of the image", kTermSixel, {110, 42, 664, 550}, {1, 10}, -1},
      {"sixel: above it", kTermSixel, {110, 42, 664, 550}, {50, 2}, -1},
      {"sixel: the free bottom row", kTermSixel, {110, 42, 664, 550}, {50, 41}, -1},
      // At scale 2 the last cell's middle lies past the image.
      {"sixel scale 2: the last cell", kTermSixel, {220, 80, 1320, 1040}, {216, 10}, -1},
      {"sixel scale 2: the one before", kTermSixel, {220, 80, 1320, 1040}, {215, 10}, 637},
      // Block symbols at the PC's cell, 80x40: eight columns a cell.
      {"symbols: first cell", kTermSymbols, {80, 40, 0, 0}, {0, 5}, 4},
      {"symbols: a middle cell", kTermSymbols, {80, 40, 0, 0}, {39, 20}, 316},
      {"symbols: last cell", kTermSymbols, {80, 40, 0, 0}, {79, 34}, 636},
      {"symbols: above the frame", kTermSymbols, {80, 40, 0, 0}, {39, 4}, -1},
      {"symbols: below it", kTermSymbols, {80, 40, 0, 0}, {39, 35}, -1},
  };
  for (const auto& row : table) {
    EXPECT_EQ(FrameColumnAt(FitFrame(row.mode, row.size), row.cell), row.column) << row.name;
  }
}

TEST(TermLayout, TheReadoutGoesOnTheLastRowWhereTheFrameLeavesItFree) {
  struct {
    const char* name;
    TermMode mode;
    TermSize size;
    int row;
  } table[] = {
      {"sixel keeps the bottom line free", kTermSixel, {110, 42, 664, 550}, 41},
      {"so does kitty, below scale 1", kTermKitty, {75, 25, 600, 450}, 24},
      {"symbols in a tall terminal", kTermSymbols, {80, 40, 0, 0}, 39},
      {"symbols filling the terminal's height", kTermSymbols, {80, 24, 0, 0}, -1},
      {"symbols in a wide terminal", kTermSymbols, {200, 30, 0, 0}, -1},
  };
  for (const auto& row : table) {
    EXPECT_EQ(ReadoutRow(FitFrame(row.mode, row.size), row.size.rows), row.row) << row.name;
  }
}

}  // namespace
