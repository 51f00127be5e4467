// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// The terminal encoders' images read back from their bytes as a terminal
// reads them, so a test can check what was sent: a sixel image's pixels, the
// PNG file in kitty's commands or in iTerm2's inline image.
#pragma once

#include <string>
#include <vector>

#include "display/term/term_layout.h"

/// A sixel image read back as a terminal would: the colour register of every
/// pixel (-1 where none is painted) and the registers' colours in percent.
struct SixelImage {
  int col = -1, row = -1;  // the cell the cursor was moved to
  int width = 0, height = 0;
  std::vector<int> pixels;
  int registers[256][3] = {};
  bool defined[256] = {};
  std::vector<int> bandFirstColours;  // the register each band selects first
  std::string error;
};

/// Reads the cursor's move and the one sixel image that make up the bytes.
SixelImage ReadSixel(const std::string& bytes);

std::string FromBase64(const std::string& text);

/// The PNG file in kitty's graphics commands: the old image is deleted, then
/// the new one comes in pieces, the first naming the format and the id.
std::string KittyPng(const std::string& out, std::string* error);

/// The PNG file in iTerm2's inline image, checked against its stated size.
std::string Iterm2Png(const std::string& out, const FramePlace& place, std::string* error);
