/*
 * Checks, on tables of worked cases and small synthetic frames, how terminal replies are cut out
 * of typed keys, how a drawing mode is chosen, and how the frame, its texts and its colours are
 * fitted to the terminal. The tests share no state: each builds its own byte strings, sizes or
 * pixel arrays. The two text tests pass the result of FitFrame to PlaceFrameTexts, so a change to
 * the fit moves their expected columns as well. Checks that run over a table print the row's name
 * or input, which tells the failing case.
 */
#include "display/term/term_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/framebuffer.h"

namespace {

TEST(TermCaps, RepliesAreCutOutOfTheKeys) {
  struct {
    const char* name;
    // A std::string rather than a literal pointer, because the last row builds its hundred digits
    // at run time.
    std::string bytes;
    // Decides what an incomplete tail means. With "x" and ESC, false holds the ESC back as a
    // possible reply, while true hands it over as a key. A tail already recognisable as a cut
    // reply, such as ESC [ ? 62 ;, is dropped once the time is up.
    bool timeUp;
    // Sixel needs the whole number 4 in the attributes list, so 44 and 14 do not count. Unfinished
    // means that the tail may still become a reply; a hundred digits no longer qualify and come
    // back as keys, so the wait has an end.
    bool attributes, sixel, unfinished;
    // Filled from a reply such as ESC [ ? 2 ; 0 ; 800 ; 600 S, as 800 and 600. They stay 0 when
    // the first number is not 2 or the second, the status, is not 0. A limit counts even if the
    // attributes reply after it is still cut short.
    int maxWidth, maxHeight;
    // The input with recognised replies and a held-back tail removed, in its old order. Sequences
    // that are not the expected replies, such as arrow keys or malformed lists, must survive byte
    // for byte.
    std::string keys;
  } table[] = {
      {"vt340 with sixel", "\x1b[?63;1;2;3;4;6;8;9;15;16;29c", false, true, true, false, 0, 0, ""},
      {"sixel last", "\x1b[?62;4c", false, true, true, false, 0, 0, ""},
      {"plain xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false, true, false, false, 0, 0,
       ""},
      {"tmux", "\x1b[?1;2c", false, true, false, false, 0, 0, ""},
      {"44 is not 4", "\x1b[?62;44;14c", false, true, false, false, 0, 0, ""},
      {"keys before and after", "a\x1b[A\x1b[?62;4cq", false, true, true, false, 0, 0, "a\x1b[Aq"},
      {"xterm's sixel limit", "\x1b[?2;0;1000;1000S\x1b[?63;4c", false, true, true, false, 1000,
       1000, ""},
      {"a larger limit", "\x1b[?2;0;4096;2048S\x1b[?63;4c", false, true, true, false, 4096, 2048,
       ""},
      {"limit refused", "\x1b[?2;3;0S\x1b[?63;4c", false, true, true, false, 0, 0, ""},
      {"another item's limit", "\x1b[?1;0;256S\x1b[?63;4c", false, true, true, false, 0, 0, ""},
      {"keys between the replies", "\x1b[?2;0;800;600Sx\x1b[?63;4c", false, true, true, false, 800,
       600, "x"},
      {"limit only", "\x1b[?2;0;1000;1000S", false, false, false, false, 1000, 1000, ""},
      {"split after ESC", "x\x1b", false, false, false, true, 0, 0, "x"},
      {"split after ESC [", "\x1b[", false, false, false, true, 0, 0, ""},
      {"split inside the list", "\x1b[?62;", false, false, false, true, 0, 0, ""},
      {"split after the limit", "\x1b[?2;0;1000;1000S\x1b[?6", false, false, false, true, 1000,
       1000, ""},
      {"a lone Esc at the end is a key", "x\x1b", true, false, false, false, 0, 0, "x\x1b"},
      {"Esc then the reply", "\x1b\x1b[?62;4c", false, true, true, false, 0, 0, "\x1b"},
      {"a cut reply is dropped", "x\x1b[?62;", true, false, false, false, 0, 0, "x"},
      {"arrow keys only", "\x1b[A\x1b[B", false, false, false, false, 0, 0, "\x1b[A\x1b[B"},
      {"garbage in the list", "\x1b[?6x2;4c", false, false, false, false, 0, 0, "\x1b[?6x2;4c"},
      {"garbage then a reply", "\x1b[?6x\x1b[?4c", false, true, true, false, 0, 0, "\x1b[?6x"},
      {"another reply", "\x1b[>41;379;0c", false, false, false, false, 0, 0, "\x1b[>41;379;0c"},
      {"nothing", "", false, false, false, false, 0, 0, ""},
      {"endless digits", "\x1b[?" + std::string(100, '1'), false, false, false, false, 0, 0,
       "\x1b[?" + std::string(100, '1')},
  };
  for (const auto& row : table) {
    TermReplies got = SplitReplies(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                   row.bytes.size(), row.timeUp);
    EXPECT_EQ(got.attributes, row.attributes) << row.name;
    EXPECT_EQ(got.sixel, row.sixel) << row.name;
    EXPECT_EQ(got.unfinished, row.unfinished) << row.name;
    EXPECT_EQ(got.sixelMaxWidth, row.maxWidth) << row.name;
    EXPECT_EQ(got.sixelMaxHeight, row.maxHeight) << row.name;
    EXPECT_EQ(got.keys, row.keys) << row.name;
  }
}

TEST(TermCaps, ModeChoice) {
  struct {
    // The flags stand in the order in which the check below prints them. The last one, the
    // multiplexer, overrules what the database lists but not a sixel reply; outside it, kitty wins
    // over sixel when the database lists both.
    TermTraits traits;
    TermMode mode;
  } table[] = {
      {{false, false, false, false, false}, kTermSymbols},
      {{false, false, false, true, false}, kTermSixel},   // xterm -ti vt340
      {{true, false, false, false, false}, kTermSixel},   // foot, from the database
      {{false, true, false, false, false}, kTermKitty},   // kitty
      {{false, false, true, false, false}, kTermIterm2},  // iTerm2
      {{true, true, false, false, false}, kTermKitty},
      {{true, false, false, true, false}, kTermSixel},
      {{false, true, false, false, true}, kTermSymbols},  // kitty outside a tmux
      {{true, false, false, false, true}, kTermSymbols},
      {{false, false, false, true, true}, kTermSixel},  // a tmux that announces sixel
  };
  for (const auto& row : table) {
    const TermTraits& t = row.traits;
    // A failing row prints its flags as five digits, for example 01001 for kitty inside a
    // multiplexer.
    EXPECT_EQ(ChooseTermMode(t), row.mode) << t.databaseSixel << t.databaseKitty << t.databaseIterm2
                                           << t.repliedSixel << t.insideMultiplexer;
  }
  EXPECT_TRUE(MultiplexerNamed("tmux-256color", nullptr));
  EXPECT_TRUE(MultiplexerNamed("screen.xterm-256color", ""));
  // TMUX alone is enough, even when TERM names an ordinary terminal.
  EXPECT_TRUE(MultiplexerNamed("xterm", "/tmp/tmux-0/default,1,0"));
  // An empty variable counts the same as one that is not set.
  EXPECT_FALSE(MultiplexerNamed("xterm-256color", ""));
  EXPECT_FALSE(MultiplexerNamed(nullptr, nullptr));
}

TEST(TermCaps, FitKeepsTheShapeAndWholeScales) {
  struct {
    const char* name;
    TermMode mode;
    // Columns, rows, then the size in pixels. 664 / 110 and 550 / 42 round down to cells of 6x13,
    // the border's pixels being lost in the division; with 0 pixels the expected cell is 8x16.
    TermSize size;
    FramePlace place;  // left, top, cols, rows, width, height, cell size, readable, width
    int maxSize = 0;   // the largest image, 0: no limit
  } table[] = {
      // xterm 6x13 cells with a border: 110x42 holds 640x480 once, with a
      // free bottom line.
      {"sixel scale 1",
       kTermSixel,
       {110, 42, 664, 550},
       {1, 2, 107, 37, 640, 480, 6, 13, true, 110}},
      {"sixel scale 2",
       kTermSixel,
       {220, 80, 1320, 1040},
       {3, 2, 214, 74, 1280, 960, 6, 13, true, 220}},
      {"sixel too small",
       kTermSixel,
       {80, 30, 484, 394},
       {0, 0, 80, 28, 480, 360, 6, 13, false, 80}},
      {"kitty no pixels", kTermKitty, {80, 24, 0, 0}, {9, 0, 61, 23, 488, 366, 8, 16, false, 80}},
      {"kitty 10x20",
       kTermKitty,
       {100, 40, 1000, 800},
       {18, 7, 64, 24, 640, 480, 10, 20, true, 100}},
      {"symbols 80x24", kTermSymbols, {80, 24, 0, 0}, {8, 0, 64, 24, 512, 384, 8, 16, false, 80}},
      {"symbols 80x25", kTermSymbols, {80, 25, 0, 0}, {7, 0, 66, 25, 528, 400, 8, 16, false, 80}},
      {"symbols wide", kTermSymbols, {200, 30, 0, 0}, {60, 0, 80, 30, 640, 480, 8, 16, false, 200}},
      {"symbols tall", kTermSymbols, {40, 60, 0, 0}, {0, 22, 40, 15, 320, 240, 8, 16, false, 40}},
      {"symbols square cells",
       kTermSymbols,
       {80, 24, 800, 240},
       {24, 0, 32, 24, 320, 240, 10, 10, false, 80}},
      // xterm shows no sixel image larger than 1000x1000 unless told to.
      {"sixel at xterm's limit",
       kTermSixel,
       {220, 80, 1320, 1040},
       {56, 21, 107, 37, 640, 480, 6, 13, true, 220},
       1000},
      {"sixel under a smaller limit",
       kTermSixel,
       {110, 42, 664, 550},
       {5, 3, 100, 35, 600, 450, 6, 13, false, 110},
       600},
      {"one cell", kTermSymbols, {1, 1, 0, 0}, {0, 0, 1, 1, 8, 16, 8, 16, false, 1}},
  };
  for (const auto& row : table) {
    // One limit serves both directions. At 1000 the doubled 1280x960 is too wide although its
    // height would pass, so the image falls back to 640x480.
    FramePlace got = FitFrame(row.mode, row.size, row.maxSize, row.maxSize);
    const FramePlace& want = row.place;
    EXPECT_EQ(got.left, want.left) << row.name;
    EXPECT_EQ(got.top, want.top) << row.name;
    EXPECT_EQ(got.cols, want.cols) << row.name;
    EXPECT_EQ(got.rows, want.rows) << row.name;
    EXPECT_EQ(got.width, want.width) << row.name;
    EXPECT_EQ(got.height, want.height) << row.name;
    EXPECT_EQ(got.cellPixelWidth, want.cellPixelWidth) << row.name;
    EXPECT_EQ(got.cellPixelHeight, want.cellPixelHeight) << row.name;
    // Expected only for images at a whole multiple of 640x480; symbols are never readable here,
    // even where the place measures 640x480.
    EXPECT_EQ(got.textReadable, want.textReadable) << row.name;
    EXPECT_EQ(got.screenCols, want.screenCols) << row.name;
    EXPECT_LE(got.left + got.cols, row.size.cols) << row.name;
    EXPECT_LE(got.top + got.rows, row.size.rows) << row.name;
    // Symbols fill whole cells and can miss the 4:3 shape slightly: 80x25 gives 528x400, where 533
    // would be exact. Images are sized in pixels and must match it exactly.
    if (row.mode != kTermSymbols) {
      EXPECT_EQ(got.width * 3, got.height * 4) << row.name;
    }
    if (row.maxSize > 0) {
      EXPECT_LE(got.width, row.maxSize) << row.name;
      EXPECT_LE(got.height, row.maxSize) << row.name;
    }
  }
}

TEST(TermCaps, TextsKeepTheirPlacesAndNeverShareARow) {
  // The viewer's three texts: the status line and the two lines of the
  // information bar, which fall into one row at 24 rows.
  std::vector<FrameText> texts = {
      {12, 10, " Position: 0/1000, Sampling-level: 90" + std::string(40, ' '), 15, 1},
      {5, 461, "File: SONG.WAV", 4, 7},
      {5, 470, "SR=11025  8 bit, mono", 4, 7},
  };
  FramePlace place = FitFrame(kTermSymbols, {80, 24, 0, 0});  // 64x24 from column 8
  std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
  // Stops the test here on a wrong count, as the lines below index all three entries.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].row, 0);
  // Pixel 12 of 640 falls in column 12 * 64 / 640 = 1 of the frame, which itself starts at column
  // 8.
  EXPECT_EQ(placed[0].col, 8 + 1);
  EXPECT_EQ(placed[0].text.size(), 63u);  // cut at the frame's right edge
  // Pixel rows 461 and 470 both scale to row 23 of 24. The lower text keeps it and the upper one
  // moves up.
  EXPECT_EQ(placed[1].row, 22);           // pushed up by the rate line
  EXPECT_EQ(placed[1].text, "File: SONG.WAV");
  EXPECT_EQ(placed[2].row, 23);
  EXPECT_EQ(placed[2].col, 8);
  EXPECT_EQ(placed[2].background, 7);

  // A frame two rows high has no row left for the topmost text.
  FramePlace tiny = FitFrame(kTermSymbols, {4, 2, 0, 0});
  // One text per row at most, so the count is limited by the rows and not by the three texts.
  EXPECT_EQ(PlaceFrameTexts(texts, tiny).size(), static_cast<size_t>(tiny.rows));
}

TEST(TermCaps, TextsRunOnToTheTerminalsEdge) {
  const std::string status = " Position: 0/33075, Sampling-level: 90";
  const std::vector<FrameText> texts = {{12, 10, status + std::string(20, ' '), 15, 1}};
  struct {
    const char* name;
    TermSize size;
    std::string shown;
  } table[] = {
      // 18 columns of frame from column 157: the rest runs on, its bar's
      // spaces past the frame left out.
      {"wide and short", {333, 7, 0, 0}, status},
      {"room for part of it", {60, 7, 0, 0}, status.substr(0, 60 - 21)},
      {"spaces kept inside the frame", {80, 24, 0, 0}, status + std::string(20, ' ')},
  };
  for (const auto& row : table) {
    // For 333x7, seven rows of 16 pixels are 112 high, which allows 149 pixels of width or 18
    // whole columns; centred, they start at (333 - 18) / 2 = 157.
    FramePlace place = FitFrame(kTermSymbols, row.size);
    std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
    ASSERT_EQ(placed.size(), 1u) << row.name;
    EXPECT_EQ(placed[0].text, row.shown) << row.name;
    EXPECT_LE(placed[0].col + static_cast<int>(placed[0].text.size()), row.size.cols) << row.name;
  }
}

TEST(TermCaps, TextBackgroundIsTheCommonestOtherColour) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int y = 9; y <= 17; ++y)
    for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = 1;
  for (int x = 12; x < 100; x += 3) frame[12 * kScreenWidth + x] = 15;  // glyph bits
  EXPECT_EQ(TextBackground(frame.data(), 12, 10, 10, 15), 1);
  // Only rows 15 to 17 under this text are still blue.
  EXPECT_EQ(TextBackground(frame.data(), 12, 15, 10, 15), 0);   // mostly over black rows
  // Starts 10 pixels from the right edge and 5 from the bottom, so most of the text's area lies
  // outside the frame and must not be read.
  EXPECT_EQ(TextBackground(frame.data(), 630, 475, 50, 4), 0);  // clipped at the edges
}

TEST(TermCaps, AnsiColourIndices) {
  // VGA blue, green, red, light grey, yellow, white.
  const int vga[] = {0, 1, 2, 4, 6, 7, 14, 15};
  const int ansi[] = {0, 4, 2, 1, 3, 7, 11, 15};
  for (size_t i = 0; i < std::size(vga); ++i) {
    // Bits 0 and 2 change places while bits 1 and 3 stay: 6 (red and green) becomes 3, and 14
    // becomes 11.
    EXPECT_EQ(AnsiColourIndex(static_cast<uint8_t>(vga[i])), ansi[i]) << vga[i];
  }
}

TEST(TermCaps, ColoursInEachColourForm) {
  struct {
    uint8_t colour;
    bool background;
    const char *direct, *table256, *ansi16;
  } table[] = {
      {0, false, "38;2;0;0;0", "38;5;16", "30"},
      {1, true, "48;2;0;0;170", "48;5;19", "44"},           // blue: 0, 0, 175
      {6, false, "38;2;170;85;0", "38;5;130", "33"},        // brown: 175, 95, 0
      {7, true, "48;2;170;170;170", "48;5;248", "47"},      // light grey: ramp 168
      {8, false, "38;2;85;85;85", "38;5;240", "30;1"},      // dark grey: ramp 88
      {9, true, "48;2;85;85;255", "48;5;63", "44;104"},     // light blue: 95, 95, 255
      {12, false, "38;2;255;85;85", "38;5;203", "31;1"},    // light red: 255, 95, 95
      {14, true, "48;2;255;255;85", "48;5;227", "43;103"},  // yellow: 255, 255, 95
      {15, false, "38;2;255;255;255", "38;5;231", "37;1"},  // white: the cube's corner
  };
  for (const auto& row : table) {
    // The unary plus prints the colour as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(SgrColour(row.colour, row.background, kColoursDirect), row.direct) << +row.colour;
    // Brown, 170, 85, 0, takes cube levels 3, 1 and 0, so 16 + 36 * 3 + 6 * 1 = 130. Light grey
    // lies 2 from the ramp's 168 but 5 from the cube's 175, so it takes the ramp.
    EXPECT_EQ(SgrColour(row.colour, row.background, kColours256), row.table256) << +row.colour;
    // Bright text is the base colour plus bold, while a bright background appends a second code,
    // as in "44;104".
    EXPECT_EQ(SgrColour(row.colour, row.background, kColours16), row.ansi16) << +row.colour;
  }
  // Every colour lands in the table (16-255).
  for (uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_GE(Table256Index(colour), 16);
    EXPECT_LE(Table256Index(colour), 255);
  }
}

// The target pixel covering a frame pixel when `size` pixels shrink to
// `target`.
int Covering(int pixel, int size, int target) {
  // Rounds up and subtracts one, giving the last target pixel that the frame pixel reaches. Row
  // 151 going from 480 to 477 rows gives 151, where plain 151 * 477 / 480 would give 150.
  return ((pixel + 1) * target + size - 1) / size - 1;
}

TEST(TermCaps, ShrinkingKeepsThinLines) {
  // A black frame with the dotted marker (yellow, one pixel high, every other
  // pixel), a green sample column from it down and the blue bar: at every
  // width the marker keeps its row and colour, the column and the bar theirs.
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 9; y <= 17; ++y) frame[y * kScreenWidth + x] = 1;
    if (x % 2 == 0) frame[151 * kScreenWidth + x] = 14;
  }
  // Drawn after the marker, so it replaces the yellow pixel at column 300.
  for (int y = 151; y <= 240; ++y) frame[y * kScreenWidth + 300] = 2;
  // Steps of 4 keep the height a whole number at exactly 3/4 of the width.
  for (int width = kScreenWidth; width >= 160; width -= 4) {
    const int height = width * 3 / 4;
    std::vector<uint8_t> small(static_cast<size_t>(width) * height);
    ResampleFrame(frame.data(), width, height, small.data());
    const int markerRow = Covering(151, kScreenHeight, height);
    int yellow = 0;
    // At full width 320 dots less the one under the green column leave 319, and 319 * 2 just meets
    // the bound of 640 - 2.
    for (int x = 0; x < width; ++x) yellow += small[markerRow * width + x] == 14;
    // At least every other pixel, as in the frame (less the green column).
    EXPECT_GE(yellow * 2, width - 2) << width;
    EXPECT_EQ(small[(markerRow + 1) * width + Covering(300, kScreenWidth, width)], 2) << width;
    // Row 13 is the middle of the blue bar, so its target row is blue even at a quarter of the
    // size.
    EXPECT_EQ(small[Covering(13, kScreenHeight, height) * width], 1) << width;
    EXPECT_EQ(small[(height - 1) * width], 0) << width;
  }
  // Larger sizes repeat each pixel.
  std::vector<uint8_t> large(kScreenWidth * 2 * kScreenHeight * 2);
  ResampleFrame(frame.data(), kScreenWidth * 2, kScreenHeight * 2, large.data());
  for (int y = 0; y < kScreenHeight * 2; ++y) {
    for (int x = 0; x < kScreenWidth * 2; ++x) {
      // ASSERT ends the test at the first wrong pixel instead of reporting each of more than a
      // million.
      ASSERT_EQ(large[y * kScreenWidth * 2 + x], frame[y / 2 * kScreenWidth + x / 2])
          << x << "," << y;
    }
  }
}

}  // namespace
