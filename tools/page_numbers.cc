// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_numbers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/file.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

constexpr CodeLocation kSizeAt = {0x0003, 0x0010};
constexpr CodeLocation kSeekAt = {0x0003, 0x0020};
constexpr CodeLocation kReadAt = {0x0003, 0x0028};

constexpr size_t kBlockSize = 64 * 1024;

// A sample's line as "%10" PRId64 " %11" PRId64 "  %02X %8u %6d\n" prints it,
// in fixed columns: a position is below 2^31 and an offset below 2^33, so no
// field ever grows. Made by hand, as printf would take most of the time of
// listing a large file.
constexpr size_t kLineLength = 43;
constexpr size_t kLinesPerWrite = 1024;

// Writes the value's digits right-aligned to end at `end`.
void Decimal(char* end, int64_t value) {
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
}

void FormatSampleLine(char* line, int64_t position, int64_t offset, uint8_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::memset(line, ' ', kLineLength);
  Decimal(line + 10, position);
  Decimal(line + 22, offset);
  line[24] = kHex[value >> 4];
  line[25] = kHex[value & 15];
  Decimal(line + 35, value);
  Decimal(line + 42, value - 128);
  line[42] = '\n';
}

// A position as the viewer pages to it: Home, then Right until the sample is
// on screen.
std::string OnPage(int64_t position) {
  char text[64];
  std::snprintf(text, sizeof text, "%" PRId64 " (page %" PRId64 " column %" PRId64 ")", position,
                position - position % kPageSamples, position % kPageSamples);
  return text;
}

std::string PositionList(int64_t total, const std::vector<int64_t>& positions) {
  std::string text = std::to_string(total);
  for (size_t i = 0; i < positions.size(); ++i)
    text += (i == 0 ? ", at " : ", ") + OnPage(positions[i]);
  if (total > static_cast<int64_t>(positions.size())) text += ", ...";
  return text;
}

void Note(std::vector<int64_t>& positions, int64_t position) {
  if (positions.size() < kListedPositions) positions.push_back(position);
}

}  // namespace

void AddSamples(SampleSummary& summary, const uint8_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t value = samples[i];
    const int64_t position = summary.count++;
    if (position == 0) {
      summary.first = value;
    } else if (value != summary.last) {
      summary.runStart = position;
    }
    summary.last = value;
    summary.minimum = std::min(summary.minimum, value);
    summary.maximum = std::max(summary.maximum, value);
    summary.sum += value;
    if (value == 0) Note(summary.firstAtZero, position), ++summary.atZero;
    if (value == 255) Note(summary.firstAtFull, position), ++summary.atFull;
    if (position + 1 - summary.runStart > summary.longestRun) {
      summary.longestRun = position + 1 - summary.runStart;
      summary.longestRunStart = summary.runStart;
      summary.longestRunValue = value;
    }
  }
}

DataExtent InspectedExtent() {
  const int64_t inFile = std::max<int64_t>(DataFileSize(kSizeAt) - gDataRegion.dataStart, 0);
  // A length the viewer pages over may run past the end of the file.
  const int64_t present = std::min<int64_t>(std::max(gDataRegion.dataLength, 0), inFile);
  return {gDataRegion.dataStart, gReportedDataLength, present, inFile - present};
}

std::string SummaryText(const DataExtent& extent, const SampleSummary& summary) {
  char text[256];
  std::string lines;
  auto line = [&lines](const char* name, const std::string& value) {
    lines += std::string(name) + ": " + value + "\n";
  };
  line("data start", std::to_string(extent.start));
  line("data length", std::to_string(extent.reportedLength));
  line("bytes present", std::to_string(extent.present));
  line("bytes after the data", std::to_string(extent.after));
  if (summary.count == 0) return lines;
  line("minimum", std::to_string(summary.minimum));
  line("maximum", std::to_string(summary.maximum));
  std::snprintf(text, sizeof text, "%+.4f",
                static_cast<double>(summary.sum) / static_cast<double>(summary.count) - 128.0);
  line("mean offset from 128", text);
  line("samples at 0", PositionList(summary.atZero, summary.firstAtZero));
  line("samples at 255", PositionList(summary.atFull, summary.firstAtFull));
  line("first value", std::to_string(summary.first));
  line("last value", std::to_string(summary.last));
  line("longest run", std::to_string(summary.longestRun) + " of " +
                          std::to_string(summary.longestRunValue) + " from " +
                          OnPage(summary.longestRunStart));
  return lines;
}

bool WriteSampleLines(int64_t from, int64_t count,
                      const std::function<bool(std::string_view)>& write) {
  if (!write("  position      offset hex unsigned signed\n")) return false;
  const DataExtent extent = InspectedExtent();
  const int64_t end = std::min(extent.present, from + count);
  uint8_t block[kBlockSize];
  char text[kLinesPerWrite * kLineLength];
  for (int64_t position = from; position < end;) {
    SeekDataFile(extent.start + position, kSeekAt);
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(end - position, kBlockSize));
    const size_t got = ReadDataFileUpTo(block, wanted, kReadAt);
    if (got == 0) break;
    for (size_t i = 0; i < got;) {
      const size_t lines = std::min(got - i, kLinesPerWrite);
      for (size_t line = 0; line < lines; ++line, ++i, ++position) {
        FormatSampleLine(text + line * kLineLength, position, extent.start + position, block[i]);
      }
      if (!write(std::string_view(text, lines * kLineLength))) return false;
    }
  }
  return true;
}

std::string InspectedSummary() {
  const DataExtent extent = InspectedExtent();
  SampleSummary summary;
  SeekDataFile(extent.start, kSeekAt);
  uint8_t block[kBlockSize];
  for (int64_t left = extent.present; left > 0;) {
    const size_t got =
        ReadDataFileUpTo(block, static_cast<size_t>(std::min<int64_t>(left, kBlockSize)), kReadAt);
    if (got == 0) break;
    AddSamples(summary, block, got);
    left -= static_cast<int64_t>(got);
  }
  return SummaryText(extent, summary);
}
