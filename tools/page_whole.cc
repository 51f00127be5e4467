// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "tools/page_whole.h"

#include <algorithm>
#include <cstring>

#include "display/term/image.h"
#include "screen/framebuffer.h"
#include "screen/png.h"
#include "tools/page_numbers.h"
#include "viewer/page_render.h"
#include "wav/wav_inspect.h"

namespace {

// The page's colours and rows, as the viewer draws them.
constexpr uint8_t kBlue = 1;
constexpr uint8_t kGreen = 2;
constexpr uint8_t kRed = 4;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;
constexpr uint16_t kSolid = 0xFFFF;
constexpr uint16_t kDotted = 0xCCCC;
// Sample 255's row, 368 - 255 = 113; in the same way the centre row, 240, is that of sample 128.
constexpr int kUpperFrameRow = 113;
constexpr int kLowerFrameRow = 368;  // sample 0's row: sample v is drawn at this less v
constexpr int kCentreRow = 240;
constexpr int kStatusBarTop = 9;
constexpr int kStatusBarBottom = 17;
constexpr int kStatusTextX = 12;
constexpr int kStatusTextY = 10;
// The marks below the band: a tick at every page start where pages are this
// wide or wider, a longer one with its position under it at round numbers
// of pages.
constexpr int kMarkTop = kLowerFrameRow + 2;
constexpr int kTickRows = 3;
constexpr int kLabelledTickRows = 6;
constexpr int kLabelRow = kMarkTop + kLabelledTickRows + 2;
constexpr int kCaptionRow = kLabelRow + 2 * kTextCellSize;
constexpr int kTickedPageColumns = 4;

// The samples are looked at 16 at a time, in lanes a compiler keeps in one
// vector register.
typedef uint8_t ByteLanes __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(ByteLanes);

// Copying with memcpy allows samples at any alignment; 16 bytes must be readable from there.
ByteLanes LanesAt(const uint8_t* samples) {
  ByteLanes lanes;
  std::memcpy(&lanes, samples, kLanes);
  return lanes;
}

// The comparison and the choice are made lane by lane, on unsigned bytes.
ByteLanes Lower(ByteLanes a, ByteLanes b) {
  return a < b ? a : b;
}

ByteLanes Higher(ByteLanes a, ByteLanes b) {
  return a > b ? a : b;
}

// Widens the column's extremes by these samples and keeps what earlier calls found, so a column
// may be handed over in pieces. Blocks of 64 samples or more go through the vectors first: of 150
// samples, two steps take 128 and the plain loop the last 22.
void FoldExtremes(ColumnExtremes& column, const uint8_t* samples, size_t length) {
  size_t i = 0;
  if (length >= 4 * kLanes) {
    // Four vectors a step, in two pairs that do not wait for each other.
    ByteLanes low = LanesAt(samples), high = low, otherLow = low, otherHigh = low;
    // The vectors were seeded with the first 16 samples, which this first step reads again, so no
    // value from outside the data can become an extreme.
    for (; i + 4 * kLanes <= length; i += 4 * kLanes) {
      const ByteLanes a = LanesAt(samples + i), b = LanesAt(samples + i + kLanes);
      const ByteLanes c = LanesAt(samples + i + 2 * kLanes), d = LanesAt(samples + i + 3 * kLanes);
      low = Lower(low, Lower(a, b));
      high = Higher(high, Higher(a, b));
      otherLow = Lower(otherLow, Lower(c, d));
      otherHigh = Higher(otherHigh, Higher(c, d));
    }
    low = Lower(low, otherLow);
    high = Higher(high, otherHigh);
    for (size_t k = 0; k < kLanes; ++k) {
      column.minimum = std::min<uint8_t>(column.minimum, low[k]);
      column.maximum = std::max<uint8_t>(column.maximum, high[k]);
    }
  }
  // Takes the tail the vectors left, or all of a block shorter than 64 samples.
  for (; i < length; ++i) {
    column.minimum = std::min(column.minimum, samples[i]);
    column.maximum = std::max(column.maximum, samples[i]);
  }
}

std::string Number(int64_t value) {
  return std::to_string(value);
}

}  // namespace

// Rounds down, in 64 bits because the product can outgrow an int. Of 6403 samples in 640 columns,
// column 1 starts at 10 and column 639 at 6392, which leaves it 11; column == columns gives count,
// the end of the last one.
int64_t ColumnStart(int64_t count, int columns, int column) {
  return static_cast<int64_t>(column) * count / columns;
}

int ColumnOf(int64_t count, int columns, int64_t position) {
  // With fewer samples than columns, the first of those showing it.
  if (count < columns) return static_cast<int>((position * columns + count - 1) / count);
  // The last column whose start is not past the position: ColumnStart(c) <= position holds just
  // where c * count < (position + 1) * columns. With 6403 samples in 640 columns, sample 9 gives
  // 6399 / 6403 = 0 and sample 10 gives 7039 / 6403 = 1.
  return static_cast<int>(((position + 1) * columns - 1) / count);
}

ColumnCounter::ColumnCounter(int64_t count, int columns)
    : count_(count), columnEnd_(ColumnStart(count, columns, 1)), columns_(columns) {}

// Position and column carry over between calls, so blocks may be cut anywhere, even inside a
// column. Together they must hold no more than the count_ samples announced to the constructor,
// since the column bounds are worked out from it.
void ColumnCounter::Add(const uint8_t* samples, size_t length) {
  const int columns = static_cast<int>(columns_.size());
  if (count_ < columns) {
    for (size_t i = 0; i < length; ++i, ++position_) {
      // One sample fills all columns up to the next sample's first. Of 300 samples in 640 columns,
      // sample 0 fills columns 0 to 2, and the last, 299, fills 638 and 639.
      const int first = ColumnOf(count_, columns, position_);
      const int end = position_ + 1 < count_ ? ColumnOf(count_, columns, position_ + 1) : columns;
      for (int column = first; column < end; ++column) columns_[column] = {samples[i], samples[i]};
    }
    return;
  }
  while (length > 0) {
    // The piece ends where the block or the column ends, whichever comes first.
    const size_t take = static_cast<size_t>(std::min<int64_t>(
        static_cast<int64_t>(length), (column_ + 1 < columns ? columnEnd_ : count_) - position_));
    FoldExtremes(columns_[column_], samples, take);
    samples += take;
    length -= take;
    position_ += static_cast<int64_t>(take);
    // One step on is enough: with at least as many samples as columns, each column holds at least
    // one, so the new end lies past position_.
    if (position_ == columnEnd_ && column_ + 1 < columns) {
      ++column_;
      columnEnd_ = ColumnStart(count_, columns, column_ + 1);
    }
  }
}

// Spreads the samples the file really holds, not the length its header declares, so a cut file
// still fills the whole width. The file must have been inspected before.
std::vector<ColumnExtremes> InspectedColumnExtremes(int columns) {
  const DataExtent extent = InspectedExtent();
  ColumnCounter counter(extent.present, columns);
  ReadPresentData(
      extent, [&counter](const uint8_t* samples, size_t length) { counter.Add(samples, length); });
  return counter.Columns();
}

void DrawPageMarks(int64_t count) {
  // Without samples there are no pages, and the divisions by count below need it above zero.
  if (count == 0) return;
  const int64_t pages = (count + kPageSamples - 1) / kPageSamples;
  const double pageColumns = static_cast<double>(kScreenWidth) * kPageSamples / count;
  // Labels a digit's cell apart at least, at 1, 2 or 5 times a power of ten
  // pages.
  const double labelColumns =
      static_cast<double>((Number((pages - 1) * kPageSamples).size() + 1) * kTextCellSize);
  // Tries 1, 2, 5, 10, 20, 50 and so on until the labels have room. With pages 4 columns wide and
  // labels that need 56, steps of 10 give 40 and steps of 20 give 80, so each 20th page is
  // labelled.
  int64_t step = 1;
  for (int64_t power = 1; step * pageColumns < labelColumns; power *= 10) {
    for (const int64_t times : {1, 2, 5}) {
      step = times * power;
      if (step * pageColumns >= labelColumns) break;
    }
  }
  int textEnd = 0;
  for (int64_t page = 0; page < pages; ++page) {
    const bool labelled = page % step == 0;
    if (!labelled && pageColumns < kTickedPageColumns) {
      // The loop's own ++page adds the last one: with a step of 20, page 1 becomes 19 here and 20
      // next. Long files thus cost a pass for each label rather than for each page.
      page += step - page % step - 1;  // on to the next labelled page
      continue;
    }
    const int64_t position = page * kPageSamples;
    const int x = ColumnOf(count, kScreenWidth, position);
    const int rows = labelled ? kLabelledTickRows : kTickRows;
    DrawLine(x, kMarkTop, x, kMarkTop + rows - 1, kLightGrey, kSolid);
    if (!labelled) continue;
    const std::string label = Number(position);
    const int width = static_cast<int>(label.size()) * kTextCellSize;
    // A label near the right edge moves left to fit, while its tick stays at x.
    const int left = std::min(x, kScreenWidth - width);
    // A label that would run into the one before is left out, though its tick is already drawn.
    if (left < textEnd) continue;
    DrawText(left, kLabelRow, label, kLightGrey);
    textEnd = left + width + kTextCellSize;
  }
  DrawText(kStatusTextX, kCaptionRow, "Marks: the pages, by the position -p takes", kLightGrey);
}

bool DrawWholeFrame(int8_t level) {
  if (!AllocateScreen()) return false;
  DrawInfoBar(gFilePath, gSampleRate);
  DrawLine(0, kUpperFrameRow, kScreenWidth - 1, kUpperFrameRow, kRed, kSolid);
  DrawLine(0, kLowerFrameRow, kScreenWidth - 1, kLowerFrameRow, kRed, kSolid);
  const DataExtent extent = InspectedExtent();
  // Rounded up, so it is the fullest column's share: 6403 samples give 11.
  const int64_t perColumn = (extent.present + kScreenWidth - 1) / kScreenWidth;
  FillRect(0, kStatusBarTop, kScreenWidth - 1, kStatusBarBottom, kBlue);
  DrawText(kStatusTextX, kStatusTextY,
           " Whole: " + Number(extent.present) + "/" + Number(gDataRegion.dataLength) + ", up to " +
               Number(perColumn) + " a column, Sampling-level: " + Number(level),
           kWhite);
  DrawPageMarks(extent.present);
  return true;
}

// Needs the screen DrawWholeFrame allocates, and must follow it so that the columns lie over the
// frame. Larger samples are drawn higher up, the maximum at the top of each line.
void DrawColumnExtremes(const std::vector<ColumnExtremes>& columns, uint8_t colour, int8_t level) {
  for (int x = 0; x < kScreenWidth && x < static_cast<int>(columns.size()); ++x) {
    const ColumnExtremes& column = columns[x];
    if (column.minimum > column.maximum) continue;
    DrawLine(x, kLowerFrameRow - column.maximum, x, kLowerFrameRow - column.minimum, colour,
             kSolid);
  }
  DrawLine(0, kCentreRow, kScreenWidth - 1, kCentreRow, kWhite, kSolid);
  // The level counts from the centre: level 90 lies at row 150, where sample 218 would be.
  DrawLine(0, kCentreRow - level, kScreenWidth - 1, kCentreRow - level, kYellow, kDotted);
}

std::string ThumbnailPng(const std::vector<ColumnExtremes>& columns, int height) {
  const int width = static_cast<int>(columns.size());
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Maps 255 to row 0 and 0 to the last row, rounding down: at a height of 64, sample 128 falls in
  // row 127 * 63 / 255 = 31.
  const auto row = [height](int value) { return (255 - value) * (height - 1) / 255; };
  const auto span = [&](int x, int top, int bottom, uint8_t colour) {
    for (int y = top; y <= bottom; ++y) pixels[static_cast<size_t>(y) * width + x] = colour;
  };
  for (int x = 0; x < width; ++x) {
    span(x, 0, 0, kRed);
    span(x, height - 1, height - 1, kRed);
    const ColumnExtremes& column = columns[x];
    // Later spans cover earlier ones: green hides the red frame where samples reach 255 or 0, and
    // the white centre line covers both. A column without samples keeps only the frame and the
    // centre line.
    if (column.minimum <= column.maximum) span(x, row(column.maximum), row(column.minimum), kGreen);
    span(x, row(128), row(128), kWhite);
  }
  std::string png;
  EncodePalettedPng(pixels.data(), width, height, ZlibCompress, AppendPngToString, &png);
  return png;
}
