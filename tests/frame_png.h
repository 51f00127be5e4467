// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
// Frames of colour numbers as PNG files: written, so a person can look at
// what a test drew, and read back, so a test can check what an encoder sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Writes the 640x480 frame in the VGA palette; false when the file cannot be
/// written.
bool WriteFramePng(const std::string& path, const uint8_t* frame);

/// When the running test has failed, writes the frame (if any) as
/// <suite>.<test>.png into the test output directory and prints its path.
void SaveFrameOfFailedTest(const uint8_t* frame);

/// A PNG read back: its size and colour numbers, or what is wrong with it.
struct DecodedPng {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // colour numbers, row by row
  std::string error;            // empty when the file is good
};

/// Reads a 4-bit PNG paletted with the VGA colours, checking the signature,
/// every chunk's CRC, the palette and the zlib stream (its Adler-32).
DecodedPng DecodePalettedPng(const std::string& png);
