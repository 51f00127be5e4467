// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_colour.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

TEST(TermColour, AnsiColourIndices) {
  // VGA blue, green, red, light grey, yellow, white.
  const int vga[] = {0, 1, 2, 4, 6, 7, 14, 15};
  const int ansi[] = {0, 4, 2, 1, 3, 7, 11, 15};
  for (size_t i = 0; i < std::size(vga); ++i) {
    EXPECT_EQ(AnsiColourIndex(static_cast<uint8_t>(vga[i])), ansi[i]) << vga[i];
  }
}

TEST(TermColour, ColoursInEachColourForm) {
  struct {
    uint8_t colour;
    bool background;
    const char *direct, *table256, *ansi16;
  } table[] = {
      {0, false, "38;2;0;0;0", "38;5;16", "30"},
      {1, true, "48;2;0;0;170", "48;5;19", "44"},           // blue: 0, 0, 175
      {6, false, "38;2;170;85;0", "38;5;130", "33"},        // brown: 175, 95, 0
      {7, true, "48;2;170;170;170", "48;5;248", "47"},      // light grey: ramp 168
      {8, false, "38;2;85;85;85", "38;5;240", "30;1"},      // dark grey: ramp 88
      {9, true, "48;2;85;85;255", "48;5;63", "44;104"},     // light blue: 95, 95, 255
      {12, false, "38;2;255;85;85", "38;5;203", "31;1"},    // light red: 255, 95, 95
      {14, true, "48;2;255;255;85", "48;5;227", "43;103"},  // yellow: 255, 255, 95
      {15, false, "38;2;255;255;255", "38;5;231", "37;1"},  // white: the cube's corner
  };
  for (const auto& row : table) {
    EXPECT_EQ(SgrColour(row.colour, row.background, kColoursDirect), row.direct) << +row.colour;
    EXPECT_EQ(SgrColour(row.colour, row.background, kColours256), row.table256) << +row.colour;
    EXPECT_EQ(SgrColour(row.colour, row.background, kColours16), row.ansi16) << +row.colour;
  }
  // Every colour lands in the table (16-255).
  for (uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_GE(Table256Index(colour), 16);
    EXPECT_LE(Table256Index(colour), 255);
  }
}

TEST(TermColour, LinuxConsolePalette) {
  const std::string palette = LinuxConsolePalette();
  ASSERT_EQ(palette.size(), 16 * 10u);
  EXPECT_EQ(palette.substr(0, 10), "\x1b]P0000000");
  EXPECT_EQ(palette.substr(10, 10), "\x1b]P1aa0000");  // ANSI red is VGA 4
  EXPECT_EQ(palette.substr(30, 10), "\x1b]P3aa5500");  // ANSI yellow is VGA brown
  EXPECT_EQ(palette.substr(40, 10), "\x1b]P40000aa");
  EXPECT_EQ(palette.substr(150, 10), "\x1b]Pfffffff");
}

}  // namespace
