// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tests/frame_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "screen/png.h"
#include "tests/test_support.h"

namespace {

// Writes a frame through the PNG encoder into a file, and decodes a PNG held in memory with its
// own walk over the chunks, so that encoder output can be checked by separate code. The encoder
// hands its bytes to a callback, which passes them to the open file and remembers a write that
// fell short. The decoder stops at the first fault and returns it as a short text with a size of
// zero.
struct PngFile {
  std::FILE* file;
  bool written;
};

void WriteToFile(void* context, const uint8_t* bytes, size_t length) {
  PngFile* png = static_cast<PngFile*>(context);
  // A short write clears the flag for good, and later calls then skip fwrite.
  png->written = png->written && std::fwrite(bytes, 1, length, png->file) == length;
}

}  // namespace

bool WriteFramePng(const std::string& path, const uint8_t* frame) {
  PngFile png = {std::fopen(path.c_str(), "wb"), true};
  if (png.file == nullptr) return false;
  // Stored blocks: a frame is about 150 KB that way, fine for a file a person
  // opens after a failed test.
  const bool encoded =
      EncodePalettedPng(frame, kScreenWidth, kScreenHeight, nullptr, WriteToFile, &png);
  // The close stands first so that it happens even after a failed encoding; it also flushes, which
  // may be where a full disk first shows.
  return std::fclose(png.file) == 0 && encoded && png.written;
}

void SaveFrameOfFailedTest(const uint8_t* frame) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (frame == nullptr || test == nullptr || !test->result()->Failed()) return;
  const std::string path =
      TestOutputDirectory() + "/" + test->test_suite_name() + "." + test->name() + ".png";
  if (WriteFramePng(path, frame)) {
    std::printf("frame written to %s\n", path.c_str());
  } else {
    std::printf("could not write the frame to %s\n", path.c_str());
  }
}

DecodedPng DecodePalettedPng(const std::string& png) {
  DecodedPng decoded;
  auto bigEndian = [&png](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(png[at + i]);
    return value;
  };
  if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return {0, 0, {}, "signature"};
  std::string header, palette, data;
  bool ended = false;
  for (size_t at = 8; !ended;) {
    // A chunk takes 12 bytes besides its body: length, type and CRC, four each.
    if (at + 12 > png.size()) return {0, 0, {}, "cut short"};
    const uint32_t length = bigEndian(at);
    if (at + 12 + length > png.size()) return {0, 0, {}, "chunk cut short"};
    const std::string type = png.substr(at + 4, 4);
    const std::string body = png.substr(at + 8, length);
    // The CRC covers the type and the body but not the length field, hence the start at 4 and the
    // length + 4.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4));
    if (bigEndian(at + 8 + length) != crc) return {0, 0, {}, type + " CRC"};
    if (type == "IHDR") header = body;
    if (type == "PLTE") palette = body;
    if (type == "IDAT") data += body;
    ended = type == "IEND";
    at += 12 + length;
  }
  if (header.size() != 13 || header.substr(8) != std::string("\x04\x03\0\0\0", 5)) {
    return {0, 0, {}, "not 4-bit paletted"};
  }
  std::string vga;
  for (const Rgb& rgb : kVgaPalette) vga += {char(rgb.r), char(rgb.g), char(rgb.b)};
  if (palette != vga) return {0, 0, {}, "palette"};
  decoded.width = static_cast<int>(bigEndian(16));
  decoded.height = static_cast<int>(bigEndian(20));
  // Each row is a filter byte, then two pixels to a byte, rounded up: 640 pixels take 321 bytes, 5
  // take 4.
  const size_t rowBytes = 1 + (static_cast<size_t>(decoded.width) + 1) / 2;
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(decoded.height));
  // Goes in as the room in raw and comes back as the bytes unpacked; both must agree, so too
  // little image data also fails.
  uLongf rawLength = raw.size();
  if (uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK ||
      rawLength != raw.size()) {
    return {0, 0, {}, "image data"};
  }
  std::vector<uint8_t> above(rowBytes, 0);
  for (int y = 0; y < decoded.height; ++y) {
    uint8_t* row = raw.data() + static_cast<size_t>(y) * rowBytes;
    // The filters the program writes: none and "Up".
    if (row[0] == 2) {
      for (size_t i = 1; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
    } else if (row[0] != 0) {
      return {0, 0, {}, "filter " + std::to_string(row[0])};
    }
    for (int x = 0; x < decoded.width; ++x) {
      const uint8_t byte = row[1 + x / 2];
      decoded.pixels.push_back(x % 2 == 0 ? byte >> 4 : byte & 15);
    }
    // The next row's "Up" filter adds to the restored bytes, not to the stored ones; the first row
    // adds to zeros.
    above.assign(row, row + rowBytes);
  }
  return decoded;
}
