/*
 * Feeds literal inputs to the functions that read a terminal's attributes reply, choose a drawing
 * mode and fit the frame and its texts into cells, and compares the results with values worked out
 * by hand. The functions get byte strings, flags and sizes as arguments, so no real terminal is
 * needed. The larger cases sit in tables whose loops stream the row's name or flags into the
 * failure message. The text placement test takes its place from FitFrame, so a change in the
 * fitting can fail there too.
 */
#include "platform/term_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace {

AttributesReply Find(const std::string& bytes) {
  return FindAttributesReply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(TermCaps, AttributesReplies) {
  // start and length count bytes, with ESC as one: "keys before and after" has one key byte and a
  // three-byte arrow key ahead of the reply, so it starts at 4. The endless digits exceed the
  // 64-byte limit and so count as absent; as partial they would keep a reader waiting for more.
  struct {
    const char* name;
    std::string bytes;
    AttributesReply::Kind kind;
    size_t start, length;
    bool sixel;
  } table[] = {
      {"vt340 with sixel", "\x1b[?63;1;2;3;4;6;8;9;15;16;29c", AttributesReply::kComplete, 0, 29,
       true},
      {"sixel last", "\x1b[?62;4c", AttributesReply::kComplete, 0, 8, true},
      {"plain xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", AttributesReply::kComplete, 0, 35,
       false},
      {"tmux", "\x1b[?1;2c", AttributesReply::kComplete, 0, 7, false},
      {"44 is not 4", "\x1b[?62;44;14c", AttributesReply::kComplete, 0, 12, false},
      {"keys before and after", "a\x1b[A\x1b[?62;4cq", AttributesReply::kComplete, 4, 8, true},
      {"split after ESC", "x\x1b", AttributesReply::kPartial, 1, 0, false},
      {"split after ESC [", "\x1b[", AttributesReply::kPartial, 0, 0, false},
      {"split inside the list", "\x1b[?62;", AttributesReply::kPartial, 0, 0, false},
      {"arrow keys only", "\x1b[A\x1b[B", AttributesReply::kAbsent, 0, 0, false},
      {"garbage in the list", "\x1b[?6x2;4c", AttributesReply::kAbsent, 0, 0, false},
      {"garbage then a reply", "\x1b[?6x\x1b[?4c", AttributesReply::kComplete, 5, 5, true},
      {"another reply", "\x1b[>41;379;0c", AttributesReply::kAbsent, 0, 0, false},
      {"nothing", "", AttributesReply::kAbsent, 0, 0, false},
      {"endless digits", "\x1b[?" + std::string(100, '1'), AttributesReply::kAbsent, 0, 0, false},
  };
  for (const auto& row : table) {
    AttributesReply reply = Find(row.bytes);
    EXPECT_EQ(reply.kind, row.kind) << row.name;
    // An absent reply has no position to compare, and a partial one has only its start.
    if (reply.kind == AttributesReply::kAbsent) continue;
    EXPECT_EQ(reply.start, row.start) << row.name;
    if (reply.kind != AttributesReply::kComplete) continue;
    EXPECT_EQ(reply.length, row.length) << row.name;
    EXPECT_EQ(reply.sixel, row.sixel) << row.name;
  }
}

TEST(TermCaps, ModeChoice) {
  // The flags are in TermTraits order: database sixel, kitty, iTerm2, then the terminal's own
  // reply, then the multiplexer. Rows with two flags set pin the precedence between them.
  struct {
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
    // The flags print as five digits, so a failure in the row for kitty outside a tmux reads
    // 01001.
    EXPECT_EQ(ChooseTermMode(t), row.mode) << t.databaseSixel << t.databaseKitty << t.databaseIterm2
                                           << t.repliedSixel << t.insideMultiplexer;
  }
  // Either variable is enough by itself, and an empty TMUX counts as unset.
  EXPECT_TRUE(MultiplexerNamed("tmux-256color", nullptr));
  EXPECT_TRUE(MultiplexerNamed("screen.xterm-256color", ""));
  EXPECT_TRUE(MultiplexerNamed("xterm", "/tmp/tmux-0/default,1,0"));
  EXPECT_FALSE(MultiplexerNamed("xterm-256color", ""));
  EXPECT_FALSE(MultiplexerNamed(nullptr, nullptr));
}

TEST(TermCaps, FitKeepsTheShapeAndWholeScales) {
  // In "sixel scale 1" the cell is 664/110 = 6 by 550/42 = 13 pixels, the division dropping the
  // border. The image then covers 640/6 and 480/13 rounded up, 107x37 cells, centred in 110
  // columns and the 41 rows above the free line.
  struct {
    const char* name;
    TermMode mode;
    TermSize size;
    FramePlace place;  // left, top, cols, rows, width, height, cell size, readable
  } table[] = {
      // xterm 6x13 cells with a border: 110x42 holds 640x480 once, with a
      // free bottom line.
      {"sixel scale 1", kTermSixel, {110, 42, 664, 550}, {1, 2, 107, 37, 640, 480, 6, 13, true}},
      {"sixel scale 2", kTermSixel, {220, 80, 1320, 1040}, {3, 2, 214, 74, 1280, 960, 6, 13, true}},
      {"sixel too small", kTermSixel, {80, 30, 484, 394}, {0, 0, 80, 28, 480, 360, 6, 13, false}},
      {"kitty no pixels", kTermKitty, {80, 24, 0, 0}, {9, 0, 61, 23, 488, 366, 8, 16, false}},
      {"kitty 10x20", kTermKitty, {100, 40, 1000, 800}, {18, 7, 64, 24, 640, 480, 10, 20, true}},
      {"symbols 80x24", kTermSymbols, {80, 24, 0, 0}, {8, 0, 64, 24, 512, 384, 8, 16, false}},
      {"symbols 80x25", kTermSymbols, {80, 25, 0, 0}, {7, 0, 66, 25, 528, 400, 8, 16, false}},
      {"symbols wide", kTermSymbols, {200, 30, 0, 0}, {60, 0, 80, 30, 640, 480, 8, 16, false}},
      {"symbols tall", kTermSymbols, {40, 60, 0, 0}, {0, 22, 40, 15, 320, 240, 8, 16, false}},
      {"symbols square cells",
       kTermSymbols,
       {80, 24, 800, 240},
       {24, 0, 32, 24, 320, 240, 10, 10, false}},
      {"one cell", kTermSymbols, {1, 1, 0, 0}, {0, 0, 1, 1, 8, 16, 8, 16, false}},
  };
  for (const auto& row : table) {
    FramePlace got = FitFrame(row.mode, row.size);
    const FramePlace& want = row.place;
    EXPECT_EQ(got.left, want.left) << row.name;
    EXPECT_EQ(got.top, want.top) << row.name;
    EXPECT_EQ(got.cols, want.cols) << row.name;
    EXPECT_EQ(got.rows, want.rows) << row.name;
    EXPECT_EQ(got.width, want.width) << row.name;
    EXPECT_EQ(got.height, want.height) << row.name;
    EXPECT_EQ(got.cellPixelWidth, want.cellPixelWidth) << row.name;
    EXPECT_EQ(got.cellPixelHeight, want.cellPixelHeight) << row.name;
    EXPECT_EQ(got.textReadable, want.textReadable) << row.name;
    EXPECT_LE(got.left + got.cols, row.size.cols) << row.name;
    EXPECT_LE(got.top + got.rows, row.size.rows) << row.name;
    // Symbol frames are rounded to whole cells, so their shape is only near 4:3: 80x25 gives
    // 528x400.
    if (row.mode != kTermSymbols) {
      EXPECT_EQ(got.width * 3, got.height * 4) << row.name;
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
  // The bar's text centres, 465 and 474, both scale to row 23 of 24. The downward pass moves the
  // second to 24, then the upward pass brings it back to 23 and the first to 22.
  std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].row, 0);
  EXPECT_EQ(placed[0].col, 8 + 1);
  // The text starts in column 9 and the frame ends before column 72, which leaves 63 cells.
  EXPECT_EQ(placed[0].text.size(), 63u);  // cut at the frame's right edge
  EXPECT_EQ(placed[1].row, 22);           // pushed up by the rate line
  EXPECT_EQ(placed[1].text, "File: SONG.WAV");
  EXPECT_EQ(placed[2].row, 23);
  EXPECT_EQ(placed[2].col, 8);
  EXPECT_EQ(placed[2].background, 7);

  // A frame two rows high has no row left for the topmost text.
  FramePlace tiny = FitFrame(kTermSymbols, {4, 2, 0, 0});
  // Resolving the crowding in two rows leaves the status line at row -1, above the frame, so it is
  // dropped.
  EXPECT_EQ(PlaceFrameTexts(texts, tiny).size(), static_cast<size_t>(tiny.rows));
}

TEST(TermCaps, TextBackgroundIsTheCommonestOtherColour) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  // Colour 1 fills rows 9 to 17, one row more than the first text needs above it and none below.
  for (int y = 9; y <= 17; ++y)
    for (int x = 0; x < kScreenWidth; ++x) frame[y * kScreenWidth + x] = 1;
  for (int x = 12; x < 100; x += 3) frame[12 * kScreenWidth + x] = 15;  // glyph bits
  EXPECT_EQ(TextBackground(frame.data(), 12, 10, 10, 15), 1);
  // Rows 15 to 22 hold three rows of colour 1 and five of colour 0.
  EXPECT_EQ(TextBackground(frame.data(), 12, 15, 10, 15), 0);   // mostly over black rows
  EXPECT_EQ(TextBackground(frame.data(), 630, 475, 50, 4), 0);  // clipped at the edges
}

TEST(TermCaps, AnsiColourIndices) {
  // VGA blue, green, red, light grey, yellow, white.
  const int vga[] = {0, 1, 2, 4, 6, 7, 14, 15};
  // Bits 0 and 2 trade places while green and brightness stay: 6 (110) becomes 3 (011), and 14
  // becomes 11.
  const int ansi[] = {0, 4, 2, 1, 3, 7, 11, 15};
  for (size_t i = 0; i < std::size(vga); ++i) {
    EXPECT_EQ(AnsiColourIndex(static_cast<uint8_t>(vga[i])), ansi[i]) << vga[i];
  }
}

}  // namespace
