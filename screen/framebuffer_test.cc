// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen/font8x8.h"
#include "screen/shown_text.h"
#include "tests/frame_png.h"
#include "tests/test_support.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

uint8_t At(int x, int y) {
  return ScreenPixels()[y * kScreenWidth + x];
}

// Every pixel that is not colour 0.
PixelSet LitPixels() {
  PixelSet lit;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (At(x, y) != 0) lit.insert({x, y});
    }
  }
  return lit;
}

// The pixels the glyph for ch sets when its cell starts at (x, y).
PixelSet GlyphPixels(char ch, int x, int y) {
  PixelSet pixels;
  const uint8_t* rows = GlyphFor(static_cast<char32_t>(ch));
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (rows[row] & (0x80 >> column)) pixels.insert({x + column, y + row});
    }
  }
  return pixels;
}

PixelSet Union(std::initializer_list<PixelSet> sets) {
  PixelSet all;
  for (const PixelSet& set : sets) all.insert(set.begin(), set.end());
  return all;
}

// A fresh screen for every test; a failing test leaves its frame as a PNG.
class FramebufferTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocateScreen()); }
  void TearDown() override {
    SaveFrameOfFailedTest(ScreenPixels());
    FreeScreen();
  }
};

struct LineCase {
  const char* what;
  int x1, y1, x2, y2;
  PixelSet pixels;
};

TEST_F(FramebufferTest, LinesSetExactlyTheirBresenhamPixels) {
  // Where the ideal line passes half-way between two pixels, the one nearer
  // the start is taken.
  const LineCase cases[] = {
      {"horizontal", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"horizontal reversed", 6, 5, 2, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"vertical", 3, 1, 3, 4, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"shallow reversed in y", 4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {"steep reversed in x", 5, 0, 3, 4, {{5, 0}, {5, 1}, {4, 2}, {4, 3}, {3, 4}}},
      {"steep reversed in y", 3, 4, 5, 0, {{5, 0}, {5, 1}, {4, 2}, {4, 3}, {3, 4}}},
      {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"single point", 7, 7, 7, 7, {{7, 7}}},
      {"clipped left", -2, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},
      {"clipped right", 637, 3, 642, 3, {{637, 3}, {638, 3}, {639, 3}}},
      {"clipped bottom", 5, 477, 5, 482, {{5, 477}, {5, 478}, {5, 479}}},
      {"clipped top-left corner", -1, -1, 1, 1, {{0, 0}, {1, 1}}},
      {"wholly off screen", -5, -5, -1, -9, {}},
  };
  for (const LineCase& line : cases) {
    std::fill_n(ScreenPixels(), kScreenWidth * kScreenHeight, 0);
    DrawLine(line.x1, line.y1, line.x2, line.y2, 15, 0xFFFF);
    ASSERT_EQ(LitPixels(), line.pixels) << line.what;  // the PNG then shows this line
  }
}

TEST_F(FramebufferTest, DottedMarkerLightsColumnsTwoAndThreeOfEveryFour) {
  FillRect(0, 0, kScreenWidth - 1, kScreenHeight - 1, 2);
  DrawLine(0, 200, 639, 200, 14, 0xCCCC);
  int marked = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool onMarker = y == 200 && x % 4 >= 2;
      ASSERT_EQ(At(x, y), onMarker ? 14 : 2) << "at (" << x << ", " << y << ")";
      marked += onMarker;
    }
  }
  EXPECT_EQ(marked, 320);
}

TEST_F(FramebufferTest, PatternCountsFromTheUpperEndAndRestartsForEveryLine) {
  // Pattern 1 sets only the first pixel, which shows where a line starts.
  DrawLine(6, 5, 2, 5, 15, 0x0001);     // horizontal: from x1
  DrawLine(20, 9, 22, 1, 15, 0x0001);   // from the upper end point
  DrawLine(-2, 12, 9, 12, 15, 0xCCCC);  // clipped pixels still count
  DrawLine(0, 14, 2, 14, 15, 0xCCCC);   // ends mid-pattern ...
  DrawLine(0, 15, 5, 15, 15, 0xCCCC);   // ... and the next starts afresh
  EXPECT_EQ(LitPixels(), (PixelSet{{6, 5},
                                   {22, 1},
                                   {0, 12},
                                   {1, 12},
                                   {4, 12},
                                   {5, 12},
                                   {8, 12},
                                   {9, 12},
                                   {2, 14},
                                   {2, 15},
                                   {3, 15}}));
}

// The screen as the pixel-by-pixel walk leaves it for a vertical or
// horizontal line: k steps from the first end point (the upper one, or x1 when
// level), bit k mod 16 of the pattern, only on-screen pixels set.
std::vector<uint8_t> WalkedStraightLine(int x1, int y1, int x2, int y2, uint8_t colour,
                                        uint16_t pattern) {
  std::vector<uint8_t> screen(size_t{kScreenWidth} * kScreenHeight);
  if (y2 < y1) std::swap(y1, y2);
  const int stepX = x2 < x1 ? -1 : (x2 > x1 ? 1 : 0);
  const int steps = stepX != 0 ? (x2 - x1) * stepX : y2 - y1;
  for (int k = 0; k <= steps; ++k) {
    const int x = x1 + k * stepX;
    const int y = stepX != 0 ? y1 : y1 + k;
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight && (pattern >> (k % 16) & 1)) {
      screen[y * kScreenWidth + x] = colour;
    }
  }
  return screen;
}

TEST_F(FramebufferTest, StraightLinesMatchTheWalkWhereverTheyStartAndEnd) {
  // End points on, beside and beyond every edge; lengths around one pattern
  // period and longer than the screen; solid, dotted and irregular patterns.
  const int xs[] = {-700, -17, -1, 0, 1, 320, 638, 639, 640, 656};
  const int ys[] = {-500, -17, -1, 0, 1, 240, 478, 479, 480, 496};
  const int lengths[] = {0, 1, 15, 16, 17, 700};
  const uint16_t patterns[] = {0xFFFF, 0xCCCC, 0x8001, 0x0000};
  for (int x : xs) {
    for (int y : ys) {
      for (int length : lengths) {
        for (uint16_t pattern : patterns) {
          const int ends[][2] = {
              {x + length, y}, {x - length, y}, {x, y + length}, {x, y - length}};
          for (const auto& end : ends) {
            std::fill_n(ScreenPixels(), kScreenWidth * kScreenHeight, 0);
            DrawLine(x, y, end[0], end[1], 9, pattern);
            ASSERT_TRUE(std::equal(ScreenPixels(), ScreenPixels() + kScreenWidth * kScreenHeight,
                                   WalkedStraightLine(x, y, end[0], end[1], 9, pattern).begin()))
                << "(" << x << ", " << y << ") to (" << end[0] << ", " << end[1] << ") pattern "
                << std::hex << pattern;
          }
        }
      }
    }
  }
}

TEST_F(FramebufferTest, StraightLinesAcrossTheWholeIntRangeKeepTheirPatternPhase) {
  // 2^31 steps from INT_MIN to row 0, a multiple of 16: row r is step r mod 16.
  DrawLine(5, INT_MAX, 5, INT_MIN, 15, 0x0001);
  // Leftwards from INT_MAX, column c is step 2^31 - 1 - c: phase 15 - c mod 16.
  DrawLine(INT_MAX, 7, INT_MIN, 7, 15, 0x0001);
  PixelSet expected;
  for (int y = 0; y < kScreenHeight; y += 16) expected.insert({5, y});
  for (int x = 15; x < kScreenWidth; x += 16) expected.insert({x, 7});
  EXPECT_EQ(LitPixels(), expected);
}

TEST_F(FramebufferTest, BarsFillBothCornersAndAreClipped) {
  FillRect(4, 5, 2, 3, 1);          // reversed corners
  FillRect(-3, -3, 1, 1, 4);        // off the top-left
  FillRect(638, 478, 700, 900, 7);  // off the bottom-right
  FillRect(-10, 100, -1, 120, 9);   // wholly off screen
  PixelSet expected;
  for (int y = 3; y <= 5; ++y) {
    for (int x = 2; x <= 4; ++x) expected.insert({x, y});
  }
  expected.insert({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  expected.insert({{638, 478}, {639, 478}, {638, 479}, {639, 479}});
  EXPECT_EQ(LitPixels(), expected);
  EXPECT_EQ(At(2, 3), 1);
  EXPECT_EQ(At(1, 1), 4);
  EXPECT_EQ(At(639, 479), 7);
}

TEST_F(FramebufferTest, TextCellsStartAtTheOriginAndKeepTheBackground) {
  FillRect(0, 0, kScreenWidth - 1, kScreenHeight - 1, 1);
  DrawText(12, 10, "Ab", 15);
  const PixelSet glyphs = Union({GlyphPixels('A', 12, 10), GlyphPixels('b', 20, 10)});
  ASSERT_FALSE(glyphs.empty());
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      ASSERT_EQ(At(x, y), glyphs.count({x, y}) ? 15 : 1) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(FramebufferTest, CellsThatDoNotFitAreLeftOutButKeepTheirPlace) {
  DrawText(632, 0, "H", 15);                           // the last cell that fits
  DrawText(633, 10, "H", 15);                          // one pixel too far right
  DrawText(624, 20, "ABC", 15);                        // C would start at 640
  DrawText(-4, 30, "AB", 15);                          // A crosses the left edge, B still at 4
  DrawText(100, 472, "I", 15);                         // the last row that fits
  DrawText(100, 473, "I", 15);                         // crosses the bottom
  DrawText(200, -1, "I", 15);                          // crosses the top
  DrawText(300, 40, std::string_view("A\0B", 3), 15);  // a byte 0 ends the text
  EXPECT_EQ(LitPixels(), Union({GlyphPixels('H', 632, 0), GlyphPixels('A', 624, 20),
                                GlyphPixels('B', 632, 20), GlyphPixels('B', 4, 30),
                                GlyphPixels('I', 100, 472), GlyphPixels('A', 300, 40)}));
}

TEST_F(FramebufferTest, TextRunsAreRecordedAndReplacedAtTheSameOrigin) {
  DrawText(5, 461, "File: a.wav", 4);
  DrawText(12, 10, " Position: 0/100", 15);
  DrawText(12, 10, std::string_view(" Position: 640/100\0junk", 23), 14);
  ASSERT_EQ(ScreenTextRunCount(), 2u);
  const TextRunView file = ScreenTextRunAt(0);
  const TextRunView status = ScreenTextRunAt(1);
  EXPECT_EQ(std::string(file.text, file.length), "File: a.wav");
  EXPECT_EQ(file.colour, 4);
  EXPECT_EQ(status.x, 12);
  EXPECT_EQ(status.y, 10);
  EXPECT_EQ(std::string(status.text, status.length), " Position: 640/100");
  EXPECT_EQ(status.colour, 14);

  FreeScreen();
  EXPECT_EQ(ScreenTextRunCount(), 0u);
  DrawText(0, 0, "no screen", 15);
  EXPECT_EQ(ScreenTextRunCount(), 0u);
  ASSERT_TRUE(AllocateScreen());
  EXPECT_EQ(ScreenTextRunCount(), 0u);
}

TEST_F(FramebufferTest, DrawingWithoutAScreenDoesNothing) {
  FreeScreen();
  DrawLine(0, 0, 639, 479, 15, 0xFFFF);
  FillRect(0, 0, 639, 479, 15);
  DrawText(0, 0, "x", 15);
  EXPECT_EQ(ScreenPixels(), nullptr);
  ASSERT_TRUE(AllocateScreen());
  EXPECT_TRUE(LitPixels().empty());
}

TEST(FontTest, PrintableGlyphsAreDistinctAndOtherCharactersShowThePlaceholder) {
  std::set<std::vector<uint8_t>> shapes;
  for (char32_t character = 32; character <= 126; ++character) {
    const uint8_t* rows = GlyphFor(character);
    shapes.insert(std::vector<uint8_t>(rows, rows + 8));
  }
  EXPECT_EQ(shapes.size(), 95u) << "two printable characters share a glyph";

  const uint8_t* placeholder = GlyphFor(kBoxCell);
  EXPECT_EQ(shapes.count(std::vector<uint8_t>(placeholder, placeholder + 8)), 0u);
  EXPECT_NE(std::vector<uint8_t>(placeholder, placeholder + 8), std::vector<uint8_t>(8, 0));
  for (char32_t character : {1, 9, 31, 127, 0x80, 0x9B, 0xA0, 0xAD, 0xD7, 0xF7, 0x180, 0x385, 0x3A2,
                             0x460, 0x202E, 0x65E5, 0x1F3B5}) {
    EXPECT_FALSE(FontHasGlyph(character)) << std::hex << static_cast<uint32_t>(character);
    EXPECT_EQ(GlyphFor(character), placeholder) << std::hex << static_cast<uint32_t>(character);
  }
}

// The letters keep the font's style: the gap of the three columns 0, 6 and
// 7 between cells, and a glyph that is no box and not blank. None is a
// control or a format character, which a name must show as a box.
TEST(FontTest, LettersKeepTheGapBetweenCellsAndNoneIsAControl) {
  const uint8_t* placeholder = GlyphFor(kBoxCell);
  int letters = 0;
  for (char32_t character = 0x80; character < 0x10000; ++character) {
    if (!FontHasGlyph(character)) continue;
    ++letters;
    const uint8_t* rows = GlyphFor(character);
    EXPECT_NE(rows, placeholder);
    const std::string text = CellsText(std::u32string(1, character), ShownAs::kCellsBoxed);
    EXPECT_EQ(ShownText(text, ShownAs::kUtf8), text);
    EXPECT_TRUE(std::any_of(rows, rows + 8, [](uint8_t row) { return row != 0; }));
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(rows[row] & 0x83, 0)
          << std::hex << static_cast<uint32_t>(character) << " row " << row;
    }
  }
  EXPECT_GT(letters, 300);
}

// An ASCII text draws exactly as it did when the font had only ASCII: the
// frame of every printable character, at the bar's place and across the
// left edge, hashed (FNV-1a) as it was then.
TEST_F(FramebufferTest, AsciiTextsAreDrawnAsBefore) {
  FillRect(0, 460, 639, 479, 7);
  std::string all;
  for (char character = 32; character < 127; ++character) all.push_back(character);
  DrawText(5, 461, "File: " + all, 4);
  DrawText(-3, 100, all, 15);
  DrawText(12, 10, " Position: 0/1000, Sampling-level: 90", 15);
  uint64_t hash = 0xcbf29ce484222325u;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    hash = (hash ^ ScreenPixels()[i]) * 0x100000001b3u;
  }
  EXPECT_EQ(hash, 0xf09f1d5743b24b0bu);
}

TEST_F(FramebufferTest, TextRunsAsPlainDataAreTheRuns) {
  DrawText(5, 461, "File: a.wav", 4);
  DrawText(12, 10, std::string_view(" Position: 0/100\0junk", 21), 15);
  DrawText(5, 461, "File: b.wav", 14);
  ASSERT_EQ(ScreenTextRunCount(), 2u);
  const TextRunView file = ScreenTextRunAt(0);
  EXPECT_EQ(std::string(file.text, file.length), "File: b.wav");
  EXPECT_EQ(file.colour, 14);
  const TextRunView status = ScreenTextRunAt(1);
  EXPECT_EQ(std::string(status.text, status.length), " Position: 0/100");
  EXPECT_EQ(status.x, 12);
  EXPECT_EQ(status.y, 10);
  FreeScreen();
  EXPECT_EQ(ScreenTextRunCount(), 0u);
}

TEST(FramebufferTextCells, CoverTheTextsCellsOnScreen) {
  struct {
    int x, y;
    size_t length;
    PixelRect cells;
  } table[] = {
      {12, 10, 3, {12, 10, 35, 17}},
      {630, 475, 50, {630, 475, 639, 479}},         // clipped at the right and the bottom
      {-20, -3, 4, {0, 0, 11, 4}},                  // and at the left and the top
      {5, 461, 0, {5, 461, 4, 468}},                // no text: no columns
      {700, 10, 2, {700, 10, 639, 17}},             // right of the screen: empty
      {-100, 10, 2, {0, 10, -1, 17}},               // left of it: empty
      {0, 2147483647, 1, {0, 2147483647, 7, 479}},  // below it: empty, no overflow
  };
  for (const auto& row : table) {
    const PixelRect got = TextCells(row.x, row.y, row.length);
    EXPECT_EQ(got.left, row.cells.left) << row.x << "," << row.y;
    EXPECT_EQ(got.top, row.cells.top) << row.x << "," << row.y;
    EXPECT_EQ(got.right, row.cells.right) << row.x << "," << row.y;
    EXPECT_EQ(got.bottom, row.cells.bottom) << row.x << "," << row.y;
  }
}

}  // namespace
