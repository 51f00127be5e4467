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

// Turns the samples of the inspected file into text: one line per sample of a range, or a summary
// of the whole data. Both ways ask InspectedExtent where the data starts and how much of it the
// file holds, then read blocks until that much is done or a read gives nothing. For the summary,
// AddSamples carries its state from block to block and SummaryText formats the result. The file
// must be inspected first, since the extent comes from gDataRegion and gReportedDataLength.
constexpr CodeLocation kSizeAt = {0x0003, 0x0010};
constexpr CodeLocation kSeekAt = {0x0003, 0x0020};
constexpr CodeLocation kReadAt = {0x0003, 0x0028};

// A block of this size lies on the stack of each reading function.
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

}  // namespace

// The page is the one the viewer pages to: Home, then Right until the sample
// is on screen.
std::string PositionOnPage(int64_t position) {
  char text[64];
  std::snprintf(text, sizeof text, "%" PRId64 " (page %" PRId64 " column %" PRId64 ")", position,
                position - position % kPageSamples, position % kPageSamples);
  return text;
}

namespace {

std::string PositionList(int64_t total, const std::vector<int64_t>& positions) {
  std::string text = std::to_string(total);
  for (size_t i = 0; i < positions.size(); ++i)
    text += (i == 0 ? ", at " : ", ") + PositionOnPage(positions[i]);
  if (total > static_cast<int64_t>(positions.size())) text += ", ...";
  return text;
}

// Samples arrive in order, so the positions kept are the lowest ones; later ones are dropped
// without a sign.
void Note(std::vector<int64_t>& positions, int64_t position) {
  if (positions.size() < kListedPositions) positions.push_back(position);
}

}  // namespace

namespace {

// The samples are looked at 16 at a time, in lanes a compiler keeps in one
// vector register each: a stripe of 128 rows is as many as a lane's count
// (up to 128) and its sum of pairs (up to 128 * 510) hold.
typedef uint8_t ByteLanes __attribute__((vector_size(16)));
typedef uint16_t WordLanes __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(ByteLanes);
constexpr size_t kStripe = 128 * kLanes;

struct StripeFigures {
  uint8_t minimum = 255;
  uint8_t maximum = 0;
  int64_t sum = 0;
  int64_t atZero = 0;
  int64_t atFull = 0;
};

StripeFigures FoldStripe(const uint8_t* samples) {
  ByteLanes low = {}, high = {}, zeros = {}, fulls = {};
  WordLanes sum = {};
  low -= 1;
  for (size_t row = 0; row < kStripe; row += kLanes) {
    ByteLanes v;
    std::memcpy(&v, samples + row, kLanes);
    low = v < low ? v : low;
    high = v > high ? v : high;
    zeros -= reinterpret_cast<ByteLanes>(v == 0);
    fulls -= reinterpret_cast<ByteLanes>(v == 255);
    const WordLanes pairs = reinterpret_cast<WordLanes>(v);
    sum += (pairs & 0xFF) + (pairs >> 8);
  }
  StripeFigures figures;
  for (size_t k = 0; k < kLanes; ++k) {
    figures.minimum = std::min<uint8_t>(figures.minimum, low[k]);
    figures.maximum = std::max<uint8_t>(figures.maximum, high[k]);
    figures.atZero += zeros[k];
    figures.atFull += fulls[k];
    if (k < kLanes / 2) figures.sum += sum[k];
  }
  return figures;
}

// The runs are looked for a chunk at a time: a chunk whose every position
// fails the test of a longer run than the longest yet is passed over whole.
constexpr size_t kChunk = 512;

ByteLanes LanesAt(const uint8_t* samples) {
  ByteLanes lanes;
  std::memcpy(&lanes, samples, kLanes);
  return lanes;
}

bool AllAre(const uint8_t* samples, uint8_t value) {
  ByteLanes differs = {};
  for (size_t i = 0; i < kChunk; i += kLanes) differs |= LanesAt(samples + i) ^ value;
  for (size_t k = 0; k < kLanes; ++k)
    if (differs[k] != 0) return false;
  return true;
}

// Whether a run longer than `longest` may start in the chunk: its first
// sample equals the next and the one `longest` on.
bool MayStartLongerRun(const uint8_t* samples, size_t longest) {
  ByteLanes may = {};
  for (size_t i = 0; i < kChunk; i += kLanes) {
    const ByteLanes here = LanesAt(samples + i);
    may |= reinterpret_cast<ByteLanes>((here == LanesAt(samples + i + 1)) &
                                       (here == LanesAt(samples + i + longest)));
  }
  for (size_t k = 0; k < kLanes; ++k)
    if (may[k] != 0) return true;
  return false;
}

void NoteAll(std::vector<int64_t>& positions, const uint8_t* samples, size_t count,
             int64_t position, uint8_t value) {
  for (size_t i = 0; i < count && positions.size() < kListedPositions; ++i) {
    if (samples[i] == value) positions.push_back(position + static_cast<int64_t>(i));
  }
}

// The first longest run stays: a later one replaces it only when longer.
void KeepRun(SampleSummary& summary, int64_t start, int64_t length, uint8_t value) {
  if (length <= summary.longestRun) return;
  summary.longestRun = length;
  summary.longestRunStart = start;
  summary.longestRunValue = value;
}

void AddValues(SampleSummary& summary, const uint8_t* samples, size_t count) {
  const int64_t base = summary.count;
  size_t i = 0;
  for (; i + kStripe <= count; i += kStripe) {
    const StripeFigures figures = FoldStripe(samples + i);
    summary.minimum = std::min(summary.minimum, figures.minimum);
    summary.maximum = std::max(summary.maximum, figures.maximum);
    summary.sum += figures.sum;
    summary.atZero += figures.atZero;
    summary.atFull += figures.atFull;
    const int64_t position = base + static_cast<int64_t>(i);
    if (figures.atZero > 0) NoteAll(summary.firstAtZero, samples + i, kStripe, position, 0);
    if (figures.atFull > 0) NoteAll(summary.firstAtFull, samples + i, kStripe, position, 255);
  }
  for (; i < count; ++i) {
    const uint8_t value = samples[i];
    const int64_t position = base + static_cast<int64_t>(i);
    summary.minimum = std::min(summary.minimum, value);
    summary.maximum = std::max(summary.maximum, value);
    summary.sum += value;
    if (value == 0) Note(summary.firstAtZero, position), ++summary.atZero;
    if (value == 255) Note(summary.firstAtFull, position), ++summary.atFull;
  }
}

// The runs of the samples: the one open before them goes on, the ones that
// start and end within them are looked at only where one may be longer than
// the longest yet, and the last one stays open.
void AddRuns(SampleSummary& summary, const uint8_t* samples, size_t count) {
  const int64_t base = summary.count;
  const uint8_t open = summary.last;
  size_t from = 0;
  while (from + kChunk <= count && AllAre(samples + from, open)) from += kChunk;
  while (from < count && samples[from] == open) ++from;
  KeepRun(summary, summary.runStart, base + static_cast<int64_t>(from) - summary.runStart, open);
  if (from == count) return;
  const uint8_t lastValue = samples[count - 1];
  size_t lastRun = count - 1;
  while (lastRun > from && samples[lastRun - 1] == lastValue) --lastRun;
  for (size_t at = from; at + static_cast<size_t>(summary.longestRun) < lastRun;) {
    const size_t longest = static_cast<size_t>(summary.longestRun);
    // A run longer than the longest that starts here ends before the last run.
    const size_t starts = lastRun - longest;
    if (at + kChunk <= starts && !MayStartLongerRun(samples + at, longest)) {
      at += kChunk;
      continue;
    }
    const size_t stop = std::min(at + kChunk, starts);
    while (at < stop && !(samples[at] == samples[at + 1] && samples[at] == samples[at + longest]))
      ++at;
    if (at == stop) continue;
    size_t start = at, after = at + 1;
    while (start > from && samples[start - 1] == samples[at]) --start;
    while (samples[after] == samples[at]) ++after;
    KeepRun(summary, base + static_cast<int64_t>(start), static_cast<int64_t>(after - start),
            samples[at]);
    at = after;
  }
  summary.runStart = base + static_cast<int64_t>(lastRun);
  KeepRun(summary, summary.runStart, static_cast<int64_t>(count - lastRun), lastValue);
}

}  // namespace

void AddSamples(SampleSummary& summary, const uint8_t* samples, size_t count) {
  if (count == 0) return;
  if (summary.count == 0) {
    summary.first = samples[0];
    summary.last = samples[0];
    summary.runStart = 0;
  }
  AddValues(summary, samples, count);
  AddRuns(summary, samples, count);
  summary.count += static_cast<int64_t>(count);
  summary.last = samples[count - 1];
}

DataExtent InspectedExtent() {
  // A data start beyond the end of the file would give a negative size, so it counts as 0.
  const int64_t inFile = std::max<int64_t>(DataFileSize(kSizeAt) - gDataRegion.dataStart, 0);
  // A length the viewer pages over may run past the end of the file.
  const int64_t present = std::min<int64_t>(std::max(gDataRegion.dataLength, 0), inFile);
  // The last two always add up to inFile. With 1006 bytes from the data start on, a length of 1000
  // gives 1000 present and 6 after; a length of 2000 gives 1006 and 0.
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
                          PositionOnPage(summary.longestRunStart));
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

void ReadPresentData(const DataExtent& extent,
                     const std::function<void(const uint8_t*, size_t)>& take) {
  SeekDataFile(extent.start, kSeekAt);
  uint8_t block[kBlockSize];
  for (int64_t left = extent.present; left > 0;) {
    const size_t got =
        ReadDataFileUpTo(block, static_cast<size_t>(std::min<int64_t>(left, kBlockSize)), kReadAt);
    if (got == 0) break;
    take(block, got);
    left -= static_cast<int64_t>(got);
  }
}

std::string InspectedSummary() {
  const DataExtent extent = InspectedExtent();
  SampleSummary summary;
  ReadPresentData(extent, [&summary](const uint8_t* samples, size_t count) {
    AddSamples(summary, samples, count);
  });
  return SummaryText(extent, summary);
}
