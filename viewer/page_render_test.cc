// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "viewer/page_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "os/console.h"
#include "os/file.h"
#include "os/test_seam.h"
#include "screen/font8x8.h"
#include "screen/framebuffer.h"
#include "tests/frame_png.h"
#include "tests/headless_display.h"
#include "tests/test_support.h"
#include "viewer/graphics_mode.h"
#include "viewer/viewer_nav.h"
#include "wav/wav_inspect.h"

namespace {

using Frame = std::vector<uint8_t>;

constexpr int32_t kDataStart = 44;  // a canonical header: the samples follow the data tag at 36
constexpr int32_t kSampleRate = 11025;
constexpr int kMaxPosition = std::numeric_limits<int32_t>::max();

// The expected screen is built here from the layout rules alone (rows,
// columns, colours and the order in which the elements cover each other),
// never from what the renderer produced.

void Paint(Frame& frame, int x, int y, uint8_t colour) {
  // Points outside the screen are dropped silently, so the painters built on this one need no
  // clipping of their own.
  if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
    frame[static_cast<size_t>(y) * kScreenWidth + x] = colour;
  }
}

// Both bounds are included: 112 to 367 makes 256 rows, and a line one row thick passes the same
// row twice.
void PaintRows(Frame& frame, int top, int bottom, uint8_t colour) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) Paint(frame, x, y, colour);
  }
}

// Only the set bits of a glyph are painted, so the colour beneath shows between the strokes. A
// background has to be painted before its text.
void PaintText(Frame& frame, int x, int y, const std::string& text, uint8_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    int cellX = x + 8 * static_cast<int>(i);
    if (cellX + 7 >= kScreenWidth) continue;  // a cell that crosses the edge is left out
    const uint8_t* glyph = GlyphFor(static_cast<uint8_t>(text[i]));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        // The highest bit of a glyph row is its leftmost pixel.
        if (glyph[row] & (0x80 >> column)) Paint(frame, cellX + column, y + row, colour);
      }
    }
  }
}

void PaintInfoBar(Frame& frame, const std::string& path) {
  // The two text lines take rows 461 to 468 and 470 to 477, which leaves row 469 as background
  // between them.
  PaintRows(frame, 460, 479, 7);
  PaintText(frame, 5, 461, "File: " + path, 4);
  PaintText(frame, 5, 470, "SR=" + std::to_string(kSampleRate) + "  8 bit, mono", 4);
}

// payload: every file byte from the data start on, trailing chunks included.
void PaintPage(Frame& frame, const std::vector<uint8_t>& payload, int32_t dataLength,
               int32_t position, int level) {
  // Each later step covers the earlier ones, so the order here is part of the expected layout. Row
  // 368 lies just below the cleared band; repainting the frame line is what removes a full-scale
  // low sample left there by an earlier page.
  PaintRows(frame, 112, 367, 0);
  PaintRows(frame, 113, 113, 4);
  PaintRows(frame, 368, 368, 4);
  for (int column = 0; column < kPageSamples; ++column) {
    // Added in 64 bits because a case puts position at the top of the 32-bit range, where position
    // + 1 would overflow an int.
    int64_t at = int64_t{position} + column;
    // The limit is the end of the file's bytes, not dataLength: with 300 data bytes and a chunk of
    // 340 bytes behind them, columns 300 to 639 show that chunk as if it were samples.
    if (at >= static_cast<int64_t>(payload.size())) break;
    // 128 is silence and gives row 240; 255 gives 240 - 127 = 113 and 0 gives 240 + 128 = 368, the
    // two frame lines.
    int top = 240 - (payload[static_cast<size_t>(at)] - 128);
    // A bar runs up or down from the centre, so the ends are sorted first. Row 240 is always part
    // of it, and a sample of 128 paints that one pixel alone.
    for (int y = std::min(top, 240); y <= std::max(top, 240); ++y) Paint(frame, column, y, 2);
  }
  PaintRows(frame, 240, 240, 15);
  for (int x = 0; x < kScreenWidth; ++x) {
    // Two columns off, two on: columns 2, 3, 6, 7 and so on are painted. Level 90 puts the marker
    // on row 150.
    if (x % 4 >= 2) Paint(frame, x, 240 - level, 14);
  }
  PaintRows(frame, 9, 17, 1);
  PaintText(frame, 12, 10,
            " Position: " + std::to_string(position) + "/" + std::to_string(dataLength) +
                ", Sampling-level: " + std::to_string(level) + std::string(20, ' '),
            15);
}

uint8_t PixelAt(const uint8_t* frame, int x, int y) {
  return frame[y * kScreenWidth + x];
}

std::string SafeFileName(std::string name) {
  // The cast is needed because isalnum is undefined for a negative char. "later page" becomes
  // "later_page".
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// A mismatch is reported as one failure with a count and a position, and both frames are saved as
// PNG files to compare by eye.
void ExpectScreenIs(const Frame& expected, const std::string& name) {
  const uint8_t* screen = ScreenPixels();
  // A fatal assertion leaves only this helper; the calling test goes on.
  ASSERT_NE(screen, nullptr);
  int differing = 0;
  int firstX = 0;
  int firstY = 0;
  // Scanned from the bottom right to the top left, so the last difference stored is the first in
  // reading order.
  for (int y = kScreenHeight - 1; y >= 0; --y) {
    for (int x = kScreenWidth - 1; x >= 0; --x) {
      if (PixelAt(screen, x, y) != expected[static_cast<size_t>(y) * kScreenWidth + x]) {
        ++differing;
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differing == 0) return;
  std::string base = TestOutputDirectory() + "/" + SafeFileName(name);
  WriteFramePng(base + "-actual.png", screen);
  WriteFramePng(base + "-expected.png", expected.data());
  // Not fatal, so the remaining cases in a table still run. The int{} conversions make the colours
  // print as numbers instead of characters.
  ADD_FAILURE() << differing << " pixels differ, first at (" << firstX << ", " << firstY
                << "): drawn " << int{PixelAt(screen, firstX, firstY)} << ", expected "
                << int{expected[static_cast<size_t>(firstY) * kScreenWidth + firstX]}
                << "; frames written to " << base << "-actual.png and -expected.png";
}

std::vector<uint8_t> Bytes(size_t count, uint8_t value) {
  return std::vector<uint8_t>(count, value);
}

// Even columns rise to row 113 and odd ones fall to row 368, so neighbouring columns reach
// opposite ends of the plot.
std::vector<uint8_t> Alternating255And0(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = i % 2 == 0 ? 255 : 0;
  return bytes;
}

// Every value once in the first 256 columns, so each sample height is drawn.
std::vector<uint8_t> Ramp(size_t count) {
  std::vector<uint8_t> bytes(count);
  // 7 has no factor in common with 256, so i * 7 takes all 256 values before it repeats. Adding i
  // / 256 shifts each further block: the page at 1280 starts with 5, not with 0 as the first page
  // does, and a page read from the wrong place shows.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// Made at its full size and filled, not grown with insert: GCC 16 sees insert's
// copy past the end of a full vector on a branch that never runs there, and
// warns (-Warray-bounds).
std::vector<uint8_t> Concat(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> joined(a.size() + b.size());
  // The inner copy returns the position just after a, which is where b has to start.
  std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), joined.begin()));
  return joined;
}

// A file as a writer streaming to a pipe leaves it: 0xFFFFFFFF as the data
// chunk's size.
std::vector<uint8_t> StreamedWav(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> bytes = WavHeaderBytes();
  AppendChunk(bytes, "data", 0xFFFFFFFF, samples);
  return bytes;
}

// A second of 8-bit mono that ffmpeg wrote to a pipe; empty when ffmpeg is
// not installed.
std::vector<uint8_t> FfmpegThroughAPipe() {
  std::vector<uint8_t> bytes;
  // The shell's own lookup decides; a non-zero status gives the empty result that the caller
  // skips.
  if (std::system("command -v ffmpeg >/dev/null") != 0) return bytes;
  FILE* pipe = popen(
      "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1:sample_rate=8000 "
      "-ac 1 -c:a pcm_u8 -f wav pipe:1",
      "r");
  if (pipe == nullptr) return bytes;
  // c stays an int so that a byte of 255 is not mistaken for EOF.
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    bytes.push_back(static_cast<uint8_t>(c));
  }
  // A failing ffmpeg counts as a test failure, even when it wrote nothing and the caller then
  // skips the empty result.
  EXPECT_EQ(pclose(pipe), 0);
  return bytes;
}

class PageRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    CaptureConsoleForTest(&console);
    // The headless display has to be chosen before StartGraphics opens one. No keys are scripted,
    // since these tests call the drawing functions directly.
    UseHeadlessDisplay({});
    StartGraphics();
    blank.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
  }

  void TearDown() override {
    // The tests that loop over files close each one themselves, so there may be nothing left to
    // close here.
    if (DataFileOpen()) CloseDataFile({0, 0});
    StopGraphics();
    // The capture points at a member of this fixture and has to be undone before that member is
    // destroyed.
    CaptureConsoleForTest(nullptr);
  }

  // A file whose data chunk declares dataLength and is followed by whatever
  // else the payload holds.
  void OpenFile(const std::vector<uint8_t>& payload, int32_t dataLength) {
    std::vector<uint8_t> bytes = WavHeaderBytes();
    // The declared size is independent of the payload's real size. The most negative length is
    // stored as 0x80000000.
    AppendChunk(bytes, "data", static_cast<uint32_t>(dataLength), payload);
    path = WriteTempFile(bytes);
    ASSERT_TRUE(OpenDataFile(path.c_str()));
    // Set by hand instead of through InspectWavFile, so the renderer gets the length exactly as
    // the case gives it, negative ones included.
    gDataRegion = {kDataStart, dataLength};
  }

  std::string console;
  std::string path;
  Frame blank;
};

// path is only the text for the information bar; the file that is read is a temporary one.
struct PageCase {
  const char* name;
  std::vector<uint8_t> payload;
  int32_t dataLength;
  int32_t position;
  int8_t level;
  std::string path;
};

TEST_F(PageRenderTest, DrawsInfoBarAndPageAsLaidOut) {
  // "File: " and this path make 112 characters, or 896 pixels of text, so the cells that do not
  // fit must be left out whole.
  const std::string longPath = "sounds/" + std::string(90, 'x') + "/SONG.WAV";
  const PageCase cases[] = {
      {"every sample height", Ramp(2000), 2000, 0, 90, "SONG.WAV"},
      {"later page", Ramp(2000), 2000, 1280, 90, "SONG.WAV"},
      {"all 128", Bytes(640, 128), 640, 0, 90, "SONG.WAV"},
      {"full scale up and down in turn", Alternating255And0(640), 640, 0, 90, "SONG.WAV"},
      {"marker over full scale", Bytes(640, 255), 640, 0, 90, "SONG.WAV"},
      {"position at end of file", Ramp(640), 640, 640, 90, "SONG.WAV"},
      {"position past end of file", Ramp(640), 640, 5000, 90, "SONG.WAV"},
      {"position at top of range", Ramp(640), kMaxPosition, kMaxPosition, 90, "SONG.WAV"},
      {"short read", Ramp(100), 100, 0, 90, "SONG.WAV"},
      {"bytes after data chunk", Concat(Bytes(300, 200), Concat({'L', 'I', 'S', 'T'}, Ramp(336))),
       300, 0, 90, "SONG.WAV"},
      {"negative data length", Ramp(640), std::numeric_limits<int32_t>::min(), 0, 90, "a.wav"},
      {"highest level", Ramp(640), 640, 0, 125, "SONG.WAV"},
      {"lowest level", Ramp(640), 640, 0, 20, "SONG.WAV"},
      {"path too long for the bar", Ramp(640), 640, 0, 90, longPath},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFile(c.payload, c.dataLength);
    // Rows outside the bars and the plot are not cleared by the renderer, so each case starts from
    // black to match the blank expected frame.
    std::fill(ScreenPixels(), ScreenPixels() + blank.size(), 0);
    DrawInfoBar(c.path, kSampleRate);
    DrawPage(c.position, c.level);
    Frame expected = blank;
    PaintInfoBar(expected, c.path);
    PaintPage(expected, c.payload, c.dataLength, c.position, c.level);
    ExpectScreenIs(expected, c.name);
    // Closed here because the next turn of the loop opens another file.
    CloseDataFile({0, 0});
  }
}

TEST_F(PageRenderTest, StreamedFilesPageToTheirEndAndShowTheirLength) {
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"built", StreamedWav(Ramp(2000))},
      {"ffmpeg through a pipe", FfmpegThroughAPipe()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    if (bytes.empty()) continue;  // ffmpeg is not installed
    path = WriteTempFile(bytes);
    // Emptied so that the length line looked for below can only come from this file.
    console.clear();
    // CheckWavFile gives up when it finds an earlier error count, and InspectWavFile would then
    // halt the test program.
    ErrorCount = 0;
    InspectWavFile(path);
    // The report shows the size field as read, 0xFFFFFFFF being -1, while gDataRegion.dataLength
    // holds the length worked out from the file's size.
    EXPECT_NE(console.find(", length=-1\n"), std::string::npos) << console;
    int32_t start = gDataRegion.dataStart;
    int32_t length = static_cast<int32_t>(bytes.size()) - start;

    constexpr uint8_t kEnd = 79;
    constexpr uint8_t kRight = 77;
    // With a length of -1 the step forward would be refused and the position would stay 0.
    EXPECT_EQ(StepViewer({0, 90}, gDataRegion.dataLength, kRight, true).pagePosition, 640);
    ViewerState last = StepViewer({0, 90}, gDataRegion.dataLength, kEnd, true);
    // For the built file this is 2000 - 640 = 1360.
    EXPECT_EQ(last.pagePosition, length - kPageSamples);

    std::fill(ScreenPixels(), ScreenPixels() + blank.size(), 0);
    DrawPage(last.pagePosition, last.samplingLevel);
    Frame expected = blank;
    PaintPage(expected, std::vector<uint8_t>(bytes.begin() + start, bytes.end()), length,
              last.pagePosition, last.samplingLevel);
    ExpectScreenIs(expected, name);
    CloseDataFile({0, 0});
  }
}

TEST_F(PageRenderTest, FullScaleSamplesCoverFrameLinesAndLeaveOuterRowsBlack) {
  OpenFile(Alternating255And0(640), 640);
  DrawInfoBar("SONG.WAV", kSampleRate);
  DrawPage(0, 90);
  const uint8_t* screen = ScreenPixels();
  EXPECT_EQ(PixelAt(screen, 0, 113), 2);  // +127 reaches the upper frame line
  // A sample of 255 rises only, so the lower frame line stays visible in this column.
  EXPECT_EQ(PixelAt(screen, 0, 368), 4);
  EXPECT_EQ(PixelAt(screen, 1, 113), 4);
  EXPECT_EQ(PixelAt(screen, 1, 368), 2);  // -128 reaches the lower frame line
  // The gaps above the status line, between it and the plot, and between the plot and the
  // information bar.
  for (auto [top, bottom] : {std::pair{0, 8}, {18, 111}, {369, 459}}) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(PixelAt(screen, x, y), 0) << x << ", " << y;
    }
  }
}

TEST_F(PageRenderTest, CentreLineAndDottedMarkerCoverSamples) {
  OpenFile(Bytes(640, 255), 640);
  DrawPage(0, 90);
  const uint8_t* screen = ScreenPixels();
  for (int x = 0; x < kScreenWidth; ++x) {
    // A bar of 255 covers rows 113 to 240, so row 150 is green wherever the marker has a gap.
    EXPECT_EQ(PixelAt(screen, x, 150), x % 4 >= 2 ? 14 : 2) << x;
    EXPECT_EQ(PixelAt(screen, x, 240), 15) << x;
  }
}

TEST_F(PageRenderTest, AllMidScaleSamplesShowNoGreen) {
  OpenFile(Bytes(640, 128), 640);
  DrawPage(0, 90);
  // Each bar is a single pixel on row 240, and the centre line covers it.
  EXPECT_EQ(std::count(ScreenPixels(), ScreenPixels() + blank.size(), 2), 0);
}

TEST_F(PageRenderTest, ShorterPageDrawsNoneOfTheEarlierPagesBytes) {
  std::vector<uint8_t> payload = Concat(Bytes(640, 255), Bytes(100, 0));
  OpenFile(payload, 740);
  DrawPage(0, 90);
  // The second page is painted over the first in the same frame, as on the screen, so the
  // comparison also covers what the second draw has to erase.
  Frame expected = blank;
  PaintPage(expected, payload, 740, 0, 90);
  DrawPage(640, 90);  // 100 bytes left: PageBuffer still holds 540 of the first page
  PaintPage(expected, payload, 740, 640, 90);
  ExpectScreenIs(expected, "shorter page after a full one");
  // Column 100 is the first without a sample. The first page had a bar there from row 113 down,
  // and row 114 is its first row clear of the frame line.
  EXPECT_EQ(PixelAt(ScreenPixels(), 100, 114), 0);
}

TEST_F(PageRenderTest, ReadsThePageFromTheFileOnEveryDraw) {
  OpenFile(Bytes(640, 255), 640);
  DrawPage(0, 90);
  {
    // Overwrites the samples while the viewer's file is still open. The block ends before the next
    // draw because closing the stream is what flushes the bytes.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(kDataStart);
    std::vector<char> low(640, 0);
    file.write(low.data(), static_cast<std::streamsize>(low.size()));
  }
  DrawPage(0, 90);
  Frame expected = blank;
  PaintPage(expected, Bytes(640, 0), 640, 0, 90);
  ExpectScreenIs(expected, "page read again");
}

TEST_F(PageRenderTest, ClearPlotBandBlanksOnlyRows112To367) {
  // Filled with a colour other than 0, since on a black screen a clear that reached too far would
  // not show.
  std::fill(ScreenPixels(), ScreenPixels() + blank.size(), 5);
  ClearPlotBand();
  Frame expected(blank.size(), 5);
  PaintRows(expected, 112, 367, 0);
  ExpectScreenIs(expected, "plot band cleared");
}

}  // namespace
