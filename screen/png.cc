// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "screen/palette.h"

namespace {

// A stored deflate block holds at most this many bytes.
constexpr size_t kMaxStoredBlock = 65535;

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table = {};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t crc = n;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    table[n] = crc;
  }
  return table;
}();

// The CRC-32 of PNG chunks, continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t length) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* bytes, size_t length) {
  constexpr uint32_t kModulus = 65521;
  uint32_t low = 1;
  uint32_t high = 0;
  for (size_t i = 0; i < length; ++i) {
    low = (low + bytes[i]) % kModulus;
    high = (high + low) % kModulus;
  }
  return (high << 16) | low;
}

void StoreBigEndian(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void AppendBigEndian(std::vector<uint8_t>* out, uint32_t value) {
  uint8_t bytes[4];
  StoreBigEndian(bytes, value);
  out->insert(out->end(), bytes, bytes + 4);
}

// The zlib stream of stored blocks: a header (no compression), the blocks,
// the Adler-32 of the data.
const uint8_t* StoredZlibStream(const uint8_t* raw, size_t length, size_t* streamLength) {
  static std::vector<uint8_t> stream;
  stream.assign({0x78, 0x01});
  size_t start = 0;
  do {
    const size_t block = std::min(kMaxStoredBlock, length - start);
    const bool last = start + block == length;
    stream.push_back(last ? 1 : 0);
    stream.push_back(static_cast<uint8_t>(block));
    stream.push_back(static_cast<uint8_t>(block >> 8));
    stream.push_back(static_cast<uint8_t>(~block));
    stream.push_back(static_cast<uint8_t>(~block >> 8));
    stream.insert(stream.end(), raw + start, raw + start + block);
    start += block;
  } while (start < length);
  AppendBigEndian(&stream, Adler32(raw, length));
  *streamLength = stream.size();
  return stream.data();
}

void WriteChunk(PngSink sink, void* context, const char* type, const uint8_t* data, size_t length) {
  // Fixed arrays rather than vectors: GCC 12 at -O3 misreads the appends.
  uint8_t head[8];
  uint8_t tail[4];
  StoreBigEndian(head, static_cast<uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  StoreBigEndian(tail, Crc32(Crc32(0, head + 4, 4), data, length));
  sink(context, head, sizeof head);
  if (length > 0) sink(context, data, length);
  sink(context, tail, sizeof tail);
}

// Each row is a filter byte and two pixels a byte, the left one in the high
// bits.
std::vector<uint8_t> FilteredRows(const uint8_t* pixels, int width, int height) {
  const size_t rowBytes = 1 + (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + static_cast<size_t>(y) * rowBytes;
    const uint8_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    // A row like the one above is the "Up" filter over zeros, which costs
    // deflate nothing: a scaled frame repeats every row.
    if (y > 0 && std::memcmp(source, source - width, static_cast<size_t>(width)) == 0) {
      row[0] = 2;
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const uint8_t colour = source[x] & 15;
      row[1 + x / 2] = static_cast<uint8_t>(row[1 + x / 2] | (x % 2 == 0 ? colour << 4 : colour));
    }
  }
  return raw;
}

}  // namespace

bool EncodePalettedPng(const uint8_t* pixels, int width, int height, PngCompressor compressor,
                       PngSink sink, void* context) {
  const std::vector<uint8_t> raw = FilteredRows(pixels, width, height);
  size_t streamLength = 0;
  const uint8_t* stream = (compressor != nullptr ? compressor : StoredZlibStream)(
      raw.data(), raw.size(), &streamLength);
  if (stream == nullptr) return false;

  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  AppendBigEndian(&header, static_cast<uint32_t>(width));
  AppendBigEndian(&header, static_cast<uint32_t>(height));
  header.insert(header.end(),
                {4, 3, 0, 0, 0});  // 4 bits, paletted, deflate, no filter set, no interlace
  std::vector<uint8_t> palette;
  for (const Rgb& rgb : kVgaPalette) palette.insert(palette.end(), {rgb.r, rgb.g, rgb.b});
  sink(context, kSignature, sizeof kSignature);
  WriteChunk(sink, context, "IHDR", header.data(), header.size());
  WriteChunk(sink, context, "PLTE", palette.data(), palette.size());
  WriteChunk(sink, context, "IDAT", stream, streamLength);
  WriteChunk(sink, context, "IEND", nullptr, 0);
  return true;
}

void AppendPngToString(void* context, const uint8_t* bytes, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
}
