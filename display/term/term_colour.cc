// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_colour.h"

#include <algorithm>
#include <cstdlib>

#include "screen/palette.h"

int AnsiColourIndex(uint8_t colour) {
  // VGA numbers carry blue in bit 0 and red in bit 2; ANSI the other way round.
  return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

namespace {

// The 256-colour table: the cube's six levels and the grey ramp's 24 (8, 18,
// ... 238).
constexpr int kCubeLevels[] = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int component) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - component) < std::abs(kCubeLevels[best] - component)) best = i;
  }
  return best;
}

}  // namespace

int Table256Index(uint8_t colour) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  const int r = NearestCubeLevel(rgb.r);
  const int g = NearestCubeLevel(rgb.g);
  const int b = NearestCubeLevel(rgb.b);
  const int cube = 16 + 36 * r + 6 * g + b;
  if (rgb.r != rgb.g || rgb.g != rgb.b) return cube;
  // A grey may lie nearer the ramp than the cube's diagonal.
  const int step = std::clamp((rgb.r - 8 + 5) / 10, 0, 23);
  const int ramp = 8 + 10 * step;
  return std::abs(ramp - rgb.r) < std::abs(kCubeLevels[r] - rgb.r) ? 232 + step : cube;
}

std::string SgrColour(uint8_t colour, bool background, TermColours colours) {
  const Rgb& rgb = kVgaPalette[colour & 15];
  std::string sgr = background ? "4" : "3";
  if (colours == kColoursDirect) {
    sgr +=
        "8;2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
  } else if (colours == kColours256) {
    sgr += "8;5;" + std::to_string(Table256Index(colour));
  } else {
    const int ansi = AnsiColourIndex(colour);
    sgr += std::to_string(ansi & 7);
    // Bright colours: bold for the text, which the Linux console shows bright
    // (it knows no 90-97); a bright background as 100-107 after the base
    // colour, which a terminal that does not know it keeps.
    if (ansi >= 8) sgr += background ? ";10" + std::to_string(ansi - 8) : ";1";
  }
  return sgr;
}

std::string LinuxConsolePalette() {
  static const char kHex[] = "0123456789abcdef";
  std::string bytes;
  for (uint8_t entry = 0; entry < 16; ++entry) {
    // The mapping between ANSI and VGA numbers is its own inverse.
    const Rgb& rgb = kVgaPalette[AnsiColourIndex(entry)];
    bytes.append("\x1b]P");
    bytes.push_back(kHex[entry]);
    for (uint8_t component : {rgb.r, rgb.g, rgb.b}) {
      bytes.push_back(kHex[component >> 4]);
      bytes.push_back(kHex[component & 15]);
    }
  }
  return bytes;
}
