// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "viewer/page_render.h"

#include <cstring>

#include "display/display.h"
#include "graph/graph.h"
#include "os/file.h"
#include "screen/framebuffer.h"
#include "wav/wav_inspect.h"

uint8_t PageBuffer[kPageSamples];

namespace {

constexpr CodeLocation kSeekPage = {0x0002, 0x0010};
constexpr CodeLocation kReadPage = {0x0002, 0x0020};

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

constexpr int kLastColumn = kScreenWidth - 1;
constexpr int kCentreRow = 240;
constexpr int kBandTop = 112;
constexpr int kBandBottom = 367;
constexpr int kUpperFrameRow = 113;
constexpr int kLowerFrameRow = 368;

}  // namespace

void DrawInfoBar(const std::string& path, int32_t sampleRate) {
  SetFillStyle(SolidFill, kLightGrey);
  Bar(0, 460, kLastColumn, 479);
  SetColor(kRed);
  OutTextXY(5, 461, "File: " + path);
  OutTextXY(5, 470, "SR=" + LongToText(sampleRate) + "  8 bit, mono");
}

void DrawPage(int32_t pagePosition, int8_t samplingLevel) {
  ClearPlotBand();

  // 64 bits: a start near the top of the 32-bit range plus a large position
  // must not wrap to an offset before the data.
  SeekDataFile(int64_t{gDataRegion.dataStart} + pagePosition, kSeekPage);
  // Not limited by dataLength: whatever follows the chunk is drawn like samples,
  // and a short read near the end of the file simply draws fewer columns.
  size_t n = ReadDataFileUpTo(PageBuffer, kPageSamples, kReadPage);
  // The displays read out the sample under the pointer from what the page
  // shows; the frame itself is drawn below as ever.
  SetShownPage(
      {pagePosition, PageBuffer, n, gDataRegion.dataStart, gDataRegion.dataLength, gSampleRate});

  SetColor(kRed);
  SetLineStyle(SolidLn, 0, 0);
  Line(0, kUpperFrameRow, kLastColumn, kUpperFrameRow);
  Line(0, kLowerFrameRow, kLastColumn, kLowerFrameRow);

  // Bytes beyond n are left from an earlier page and are never drawn.
  SetColor(kGreen);
  for (size_t i = 0; i < n; ++i) {
    int sample = PageBuffer[i] - 128;
    int column = static_cast<int>(i);
    Line(column, kCentreRow, column, kCentreRow - sample);
  }

  SetColor(kWhite);
  Line(0, kCentreRow, kLastColumn, kCentreRow);

  // The dotted style stays selected until the frame lines of the next page.
  SetColor(kYellow);
  SetLineStyle(DottedLn, 0, 1);
  Line(0, kCentreRow - samplingLevel, kLastColumn, kCentreRow - samplingLevel);

  SetFillStyle(SolidFill, kBlue);
  Bar(0, 9, kLastColumn, 17);
  SetColor(kWhite);
  OutTextXY(12, 10,
            " Position: " + LongToText(pagePosition) + "/" + LongToText(gDataRegion.dataLength) +
                ", Sampling-level: " + LongToText(samplingLevel) + std::string(20, ' '));
}

void ClearPlotBand() {
  // The lower frame row lies outside the band: it is only ever redrawn.
  std::memset(ScreenPixels() + kBandTop * kScreenWidth, kBlack,
              static_cast<size_t>(kBandBottom - kBandTop + 1) * kScreenWidth);
}
