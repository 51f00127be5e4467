// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "screen/sample_readout.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// Ten decimals would need more digits than a double holds for the largest
// positions.
constexpr int kMostDecimals = 9;

// Decimals enough that neighbouring samples never read as the same time.
int TimeDecimals(int32_t sampleRate) {
  int decimals = 0;
  for (int32_t rest = sampleRate; rest > 0; rest /= 10) ++decimals;
  return std::min(decimals, kMostDecimals);
}

}  // namespace

std::string SampleReadout(const ShownPage& page, int column) {
  if (column < 0 || static_cast<size_t>(column) >= page.count) return "no sample";
  const int64_t sample = page.firstSample + column;
  // A length that reads as negative (a streamed file's 0xFFFFFFFF) says
  // nothing of where the data ends: it ends with the file.
  if (page.dataLength >= 0 && sample >= page.dataLength) return "no sample";
  const uint8_t byte = page.bytes[column];
  const int drawn = byte - 128;
  char text[160];
  int length = std::snprintf(text, sizeof text, "sample %" PRId64 " at offset %" PRId64, sample,
                             page.dataStart + sample);
  if (page.sampleRate > 0) {
    length +=
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ", %.*f s",
                      TimeDecimals(page.sampleRate), static_cast<double>(sample) / page.sampleRate);
  }
  std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ": 0x%02X = %d = %s%d",
                byte, byte, drawn > 0 ? "+" : "", drawn);
  return text;
}
