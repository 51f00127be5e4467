// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/framebuffer.h"
#include "tests/frame_png.h"
#include "tests/test_support.h"

namespace {

const uint8_t* ZlibCompress(const uint8_t* raw, size_t length, size_t* streamLength) {
  static std::vector<uint8_t> stream;
  uLongf size = compressBound(length);
  stream.resize(size);
  if (compress2(stream.data(), &size, raw, length, Z_BEST_COMPRESSION) != Z_OK) return nullptr;
  *streamLength = size;
  return stream.data();
}

const uint8_t* FailingCompressor(const uint8_t*, size_t, size_t*) {
  return nullptr;
}

std::string Encoded(const std::vector<uint8_t>& pixels, int width, int height,
                    PngCompressor compressor) {
  std::string png;
  EXPECT_TRUE(EncodePalettedPng(pixels.data(), width, height, compressor, AppendPngToString, &png));
  return png;
}

// Every colour next to every other in both orders, rows repeated and not, odd
// and even widths: the pixels come back as they went in, stored or
// compressed.
TEST(Png, ColourNumbersComeBack) {
  struct {
    int width, height;
    std::vector<uint8_t> pixels;
  } table[] = {
      {1, 1, {14}},
      {2, 1, {1, 2}},
      {5, 3, {0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11}},
      {3, 4, {7, 8, 9, 7, 8, 9, 7, 8, 9, 9, 8, 7}},  // the repeated rows go out "Up"
      {16, 2, {0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
               15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1,  0}},
  };
  for (const auto& row : table) {
    for (PngCompressor compressor : {static_cast<PngCompressor>(nullptr), &ZlibCompress}) {
      const DecodedPng decoded =
          DecodePalettedPng(Encoded(row.pixels, row.width, row.height, compressor));
      const std::string name = std::to_string(row.width) + "x" + std::to_string(row.height) +
                               (compressor == nullptr ? " stored" : " compressed");
      EXPECT_EQ(decoded.error, "") << name;
      EXPECT_EQ(decoded.width, row.width) << name;
      EXPECT_EQ(decoded.height, row.height) << name;
      EXPECT_EQ(decoded.pixels, row.pixels) << name;
    }
  }
}

TEST(Png, StoredBlocksCarryAWholeFrame) {
  // 480 rows of 321 bytes take three stored blocks; the stream and its
  // checksums must hold across their joins.
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7 + i / 641) % 16);
  const std::string png = Encoded(frame, kScreenWidth, kScreenHeight, nullptr);
  const DecodedPng decoded = DecodePalettedPng(png);
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.pixels, frame);
  // Stored: the data is the rows, uncompressed, with 5 bytes a block.
  const size_t raw = kScreenHeight * (1 + kScreenWidth / 2);
  const size_t header = 8 + 25 + (12 + 48) + 8;
  EXPECT_EQ(png.size(), header + 2 + raw + 3 * 5 + 4 + 4 + 12);
}

TEST(Png, AFailingCompressorWritesNothing) {
  std::string png;
  const uint8_t pixels[] = {1, 2};
  EXPECT_FALSE(EncodePalettedPng(pixels, 2, 1, FailingCompressor, AppendPngToString, &png));
  EXPECT_EQ(png, "");
}

TEST(Png, FailedTestsFrameIsWrittenAsAPng) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  frame[0] = 4;
  frame[kScreenWidth * kScreenHeight - 1] = 14;
  const std::string path = TestOutputDirectory() + "/frame_png_test.png";
  ASSERT_TRUE(WriteFramePng(path, frame.data()));
  std::ifstream file(path, std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(file), {}};
  std::remove(path.c_str());

  // The IEND chunk is the same in every PNG, its CRC included.
  ASSERT_GT(png.size(), 12u);
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
  const DecodedPng decoded = DecodePalettedPng(png);
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.width, kScreenWidth);
  EXPECT_EQ(decoded.height, kScreenHeight);
  EXPECT_EQ(decoded.pixels, frame);
}

}  // namespace
