#include "tests/frame_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "tests/test_support.h"

namespace {

// The image data goes in stored (uncompressed) deflate blocks, so no zlib is
// needed; a frame is about 900 KB, which is fine for a file a person opens
// after a failed test.
constexpr size_t kMaxStoredBlock = 65535;

uint32_t Crc32(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t Adler32(const std::vector<uint8_t>& bytes) {
  constexpr uint32_t kModulus = 65521;
  uint32_t low = 1;
  uint32_t high = 0;
  for (uint8_t byte : bytes) {
    low = (low + byte) % kModulus;
    high = (high + low) % kModulus;
  }
  return (high << 16) | low;
}

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, std::string_view type,
                 const std::vector<uint8_t>& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  AppendBigEndian(out, Crc32(out.data() + typeStart, out.size() - typeStart));
}

// Each row is a filter byte (0: none) and the row's RGB triples.
std::vector<uint8_t> RawImageRows(const uint8_t* frame) {
  std::vector<uint8_t> rows;
  rows.reserve(kScreenHeight * (1 + 3 * kScreenWidth));
  for (int y = 0; y < kScreenHeight; ++y) {
    rows.push_back(0);
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& rgb = kVgaPalette[frame[y * kScreenWidth + x] & 0x0F];
      rows.insert(rows.end(), {rgb.r, rgb.g, rgb.b});
    }
  }
  return rows;
}

std::vector<uint8_t> StoredZlibStream(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> stream = {0x78, 0x01};
  for (size_t start = 0; start < raw.size(); start += kMaxStoredBlock) {
    const size_t length = std::min(kMaxStoredBlock, raw.size() - start);
    const bool last = start + length == raw.size();
    stream.push_back(last ? 1 : 0);
    stream.push_back(static_cast<uint8_t>(length));
    stream.push_back(static_cast<uint8_t>(length >> 8));
    stream.push_back(static_cast<uint8_t>(~length));
    stream.push_back(static_cast<uint8_t>(~length >> 8));
    stream.insert(stream.end(), raw.begin() + start, raw.begin() + start + length);
  }
  AppendBigEndian(stream, Adler32(raw));
  return stream;
}

}  // namespace

bool WriteFramePng(const std::string& path, const uint8_t* frame) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  AppendBigEndian(header, kScreenWidth);
  AppendBigEndian(header, kScreenHeight);
  // 8 bits per channel, colour type 2 (RGB), deflate, no filter choice, no
  // interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", StoredZlibStream(RawImageRows(frame)));
  AppendChunk(png, "IEND", {});

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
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
