// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/term/term_encode.h"
#include "display/term/term_text.h"
#include "screen/font8x8.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "screen/shown_text.h"
#include "screen/shrink.h"
#include "tests/drawn_page.h"

namespace {

constexpr int kDefault = -1;
constexpr int kText = -2;

// The block symbols by their foreground sub-pixels (bit 0 top left, 1 top
// right, 2 bottom left, 3 bottom right), written independently of the
// encoder's own table.
const std::map<char32_t, int> kSymbolMasks = {
    {U' ', 0},       {U'\u2598', 1},  {U'\u259D', 2},  {U'\u2580', 3},
    {U'\u2596', 4},  {U'\u258C', 5},  {U'\u259E', 6},  {U'\u259B', 7},
    {U'\u2597', 8},  {U'\u259A', 9},  {U'\u2590', 10}, {U'\u259C', 11},
    {U'\u2584', 12}, {U'\u2599', 13}, {U'\u259F', 14}, {U'\u2588', 15},
};

struct Cell {
  char32_t glyph = U' ';
  int fg = kDefault, bg = kDefault;  // VGA colour numbers
};

// A terminal that understands what the encoder may send (cursor position,
// cursor forward, colours, UTF-8 text) and fails the test on anything else,
// on writing past the right edge, or on drawing a cell with an unset colour.
class Terminal {
 public:
  Terminal(int cols, int rows) : cols(cols), rows(rows), cells(cols * rows) {}

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      if (byte == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "an escape other than CSI at " << i;
        size_t end = i + 2;
        while (end < bytes.size() && (std::isdigit(bytes[end]) || bytes[end] == ';')) ++end;
        ASSERT_LT(end, bytes.size());
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      char32_t code = byte;
      int length = 1;
      if (byte >= 0xE0) {
        code = byte & 0x0F;
        length = 3;
      } else if (byte >= 0xC2) {
        code = byte & 0x1F;
        length = 2;
      } else {
        ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte} << " at " << i;
      }
      for (int k = 1; k < length; ++k)
        code = code << 6 | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
      i += static_cast<size_t>(length);
      ASSERT_LT(col, cols) << "a character written past the right edge";
      ASSERT_GE(row, 0);
      ASSERT_LT(row, rows);
      const int fg = Foreground();
      ASSERT_TRUE(kSymbolMasks.count(code) || FontHasGlyph(code) || code == kBoxCell)
          << "U+" << std::hex << static_cast<uint32_t>(code);
      // Only the blank a cleared screen has may be in the default colours.
      if (code != U' ' || fg != kDefault) {
        ASSERT_NE(bg, kDefault) << "a cell drawn on the default background";
      }
      if (code != U' ') {
        ASSERT_NE(fg, kDefault) << "a glyph drawn in the default colour";
      }
      cells[row * cols + col] = {code, fg, bg};
      ++col;
      ++written;
    }
  }

  /// What a cell shows: its four sub-pixels' colours, or for a text
  /// character kText, the character and its colours.
  std::vector<int> SubPixels(int x, int y) const {
    const Cell& cell = cells[y * cols + x];
    auto symbol = kSymbolMasks.find(cell.glyph);
    if (cell.glyph != U' ' && (symbol == kSymbolMasks.end() || cell.glyph < 0x80)) {
      return {kText, static_cast<int>(cell.glyph), cell.fg, cell.bg};
    }
    std::vector<int> pixels(4);
    for (int bit = 0; bit < 4; ++bit) pixels[bit] = symbol->second >> bit & 1 ? cell.fg : cell.bg;
    return pixels;
  }

  const Cell& At(int x, int y) const { return cells[y * cols + x]; }

  int cols, rows;
  std::vector<Cell> cells;
  int written = 0;  // characters drawn

 private:
  int Foreground() const {
    if (ansiFg >= 0) {
      const int ansi = ansiFg + (bold ? 8 : 0);
      return AnsiColourIndex(static_cast<uint8_t>(ansi));
    }
    return fg;
  }

  static int Direct(int r, int g, int b) {
    for (int colour = 0; colour < 16; ++colour) {
      const Rgb& rgb = kVgaPalette[colour];
      if (rgb.r == r && rgb.g == g && rgb.b == b) return colour;
    }
    ADD_FAILURE() << "not a VGA colour: " << r << "," << g << "," << b;
    return kDefault;
  }

  static int FromTable(int index) {
    for (uint8_t colour = 0; colour < 16; ++colour) {
      if (Table256Index(colour) == index) return colour;
    }
    ADD_FAILURE() << "not a VGA colour's entry: " << index;
    return kDefault;
  }

  void Control(const std::string& parameters, char final) {
    std::vector<int> numbers;
    size_t start = 0;
    while (start <= parameters.size()) {
      size_t end = parameters.find(';', start);
      if (end == std::string::npos) end = parameters.size();
      numbers.push_back(end > start ? std::atoi(parameters.substr(start, end - start).c_str()) : 0);
      start = end + 1;
    }
    switch (final) {
      case 'H':
        row = numbers[0] - 1;
        col = (numbers.size() > 1 ? numbers[1] : 1) - 1;
        return;
      case 'C':
        col += std::max(numbers[0], 1);
        ASSERT_LT(col, cols);
        return;
      case 'm':
        for (size_t i = 0; i < numbers.size(); ++i) {
          const int n = numbers[i];
          if (n == 0) {
            fg = bg = ansiFg = kDefault;
            bold = false;
          } else if (n == 1) {
            bold = true;
          } else if ((n == 38 || n == 48) && numbers.at(i + 1) == 2) {
            (n == 38 ? fg : bg) = Direct(numbers.at(i + 2), numbers.at(i + 3), numbers.at(i + 4));
            if (n == 38) ansiFg = kDefault;
            i += 4;
          } else if ((n == 38 || n == 48) && numbers.at(i + 1) == 5) {
            (n == 38 ? fg : bg) = FromTable(numbers.at(i + 2));
            if (n == 38) ansiFg = kDefault;
            i += 2;
          } else if (n >= 30 && n <= 37) {
            ansiFg = n - 30;
          } else if (n >= 40 && n <= 47) {
            bg = AnsiColourIndex(static_cast<uint8_t>(n - 40));
          } else if (n >= 100 && n <= 107) {
            bg = AnsiColourIndex(static_cast<uint8_t>(n - 100 + 8));
          } else {
            ADD_FAILURE() << "SGR " << n;
          }
        }
        return;
      default:
        FAIL() << "control " << final << " (" << parameters << ")";
    }
  }

  int col = -1, row = -1;
  int fg = kDefault, bg = kDefault, ansiFg = kDefault;
  bool bold = false;
};

struct Size {
  int cols, rows, cellWidth, cellHeight;
};

FramePlace Place(const Size& size) {
  return FitFrame(kTermSymbols,
                  {size.cols, size.rows, size.cols * size.cellWidth, size.rows * size.cellHeight});
}

// The frame's sub-pixels as the terminal shows them, [row][column].
std::vector<std::vector<int>> SubPixelGrid(const Terminal& terminal, const FramePlace& place) {
  std::vector<std::vector<int>> grid(2 * static_cast<size_t>(place.rows),
                                     std::vector<int>(2 * static_cast<size_t>(place.cols)));
  for (int y = 0; y < place.rows; ++y) {
    for (int x = 0; x < place.cols; ++x) {
      std::vector<int> pixels = terminal.SubPixels(place.left + x, place.top + y);
      for (int i = 0; i < 4; ++i) grid[2 * y + i / 2][2 * x + i % 2] = pixels[i];
    }
  }
  return grid;
}

// Every frame row marked changed, or none.
const std::vector<bool> kAllRows(kScreenHeight, true);
const std::vector<bool> kNoRows(kScreenHeight, false);

// A fresh terminal after the page was sent whole.
Terminal ShownPage(const DrawnPage& page, const Size& size, TermColours colours) {
  SymbolScreen screen(Place(size), colours, ShownAs::kCellsBoxed);
  std::string out;
  screen.Encode(page.frame.data(), kAllRows, page.texts, &out);
  Terminal terminal(size.cols, size.rows);
  terminal.Feed(out);
  return terminal;
}

const Size kSizes[] = {
    {80, 24, 0, 0},  {100, 34, 0, 0}, {200, 60, 0, 0},  {81, 25, 0, 0},
    {133, 41, 0, 0}, {57, 19, 0, 0},  {110, 42, 6, 13}, {301, 83, 9, 18},
};
const TermColours kAllColours[] = {kColoursDirect, kColours256, kColours16};

// The centre line, the two frame lines and the dotted marker each come out as
// one unbroken row of sub-pixels in their colour, at every size, the same row
// across the whole width.
TEST(Symbols, LinesStayOneSubPixelRowAcrossTheWidth) {
  struct Line {
    const char* name;
    int y;
    int colour;
  } lines[] = {
      {"centre", 240, 15}, {"upper frame", 113, 4}, {"lower frame", 368, 4}, {"marker", 150, 14}};
  const DrawnPage page = DrawTestPage(kTonePage, 3);
  for (const Size& size : kSizes) {
    for (TermColours colours : kAllColours) {
      const FramePlace place = Place(size);
      const Terminal terminal = ShownPage(page, size, colours);
      const auto grid = SubPixelGrid(terminal, place);
      const int height = 2 * place.rows;
      for (const Line& line : lines) {
        const int expected = line.y * height / kScreenHeight;
        std::set<int> firstRows;
        for (size_t x = 0; x < grid[0].size(); ++x) {
          std::set<int> rows;
          for (int y = std::max(expected - 3, 0); y <= std::min(expected + 3, height - 1); ++y) {
            if (grid[static_cast<size_t>(y)][x] == line.colour) rows.insert(y);
          }
          if (x == 0) firstRows = rows;
          ASSERT_EQ(rows, firstRows) << line.name << " line at column " << x << ", " << size.cols
                                     << "x" << size.rows << " colours " << colours;
        }
        ASSERT_EQ(firstRows.size(), 1u) << line.name << ", " << size.cols << "x" << size.rows;
        EXPECT_LE(std::abs(*firstRows.begin() - expected), 1) << line.name;
      }
      // The Linux console's font has no quadrants.
      if (colours == kColours16) {
        for (const Cell& cell : terminal.cells) {
          EXPECT_TRUE(cell.glyph < 0x80 || cell.glyph == U'\u2588' || cell.glyph == U'\u2580' ||
                      cell.glyph == U'\u2584' || cell.glyph == U'\u258C' || cell.glyph == U'\u2590')
              << "glyph " << static_cast<int>(cell.glyph);
        }
      }
    }
  }
}

// Where a sub-pixel covers three or more frame columns the cells outside the
// texts' rows show the frame shrunk by ResampleFrame: exactly where a cell holds at most two
// colours (and, with half blocks only, they split it in halves); else its two
// most important, the first where it was.
TEST(Symbols, CellsShowTheShrunkFrame) {
  const DrawnPage page = DrawTestPage(kNoisePage, 7);
  for (const Size& size : {Size{80, 24, 0, 0}, Size{100, 34, 0, 0}, Size{57, 19, 0, 0}}) {
    for (TermColours colours : kAllColours) {
      const FramePlace place = Place(size);
      const Terminal terminal = ShownPage(page, size, colours);
      const auto grid = SubPixelGrid(terminal, place);
      const int width = 2 * place.cols;
      std::vector<uint8_t> shrunk(static_cast<size_t>(width) * 2 * place.rows);
      ResampleFrame(page.frame.data(), width, 2 * place.rows, shrunk.data());
      // The texts' rows hold terminal text and the frame's glyphs around it.
      std::set<int> textRows;
      for (const PlacedText& text : PlaceFrameTexts(page.texts, place)) {
        textRows.insert(text.row - place.top);
      }
      int checked = 0;
      for (int y = 0; y < place.rows; ++y) {
        if (textRows.count(y)) continue;
        for (int x = 0; x < place.cols; ++x) {
          int want[4], got[4];
          for (int i = 0; i < 4; ++i) {
            const int index = (2 * y + i / 2) * width + 2 * x + i % 2;
            want[i] = shrunk[static_cast<size_t>(index)];
            got[i] = grid[2 * y + i / 2][2 * x + i % 2];
          }
          const std::set<int> wanted(want, want + 4), shown(got, got + 4);
          const bool halves = (want[0] == want[1] && want[2] == want[3]) ||
                              (want[0] == want[2] && want[1] == want[3]);
          const std::string where = "cell " + std::to_string(x) + "," + std::to_string(y) + " at " +
                                    std::to_string(size.cols) + "x" + std::to_string(size.rows);
          if (wanted.size() <= 2 && (colours != kColours16 || halves)) {
            ++checked;
            ASSERT_TRUE(std::equal(want, want + 4, got)) << where;
          } else if (wanted.size() > 2) {
            int top = want[0];
            for (int colour : want) {
              if (ColourRank(static_cast<uint8_t>(colour)) > ColourRank(static_cast<uint8_t>(top)))
                top = colour;
            }
            ASSERT_EQ(shown.size(), 2u) << where;
            ASSERT_TRUE(shown.count(top)) << where;
            for (int colour : shown) ASSERT_TRUE(wanted.count(colour)) << where;
            for (int i = 0; i < 4 && colours != kColours16; ++i) {
              ASSERT_EQ(want[i] == top, got[i] == top) << where;
            }
          }
        }
      }
      EXPECT_GT(checked, place.rows * place.cols / 2);
    }
  }
}

std::u32string RowText(const Terminal& terminal, int row) {
  std::u32string text;
  for (int x = 0; x < terminal.cols; ++x) text.push_back(terminal.At(x, row).glyph);
  return text;
}

// A terminal that got every frame's changes shows what one that got only the
// last frame whole shows, for pages, marker moves and texts that grow and
// shrink past the frame's edge.
TEST(Symbols, ChangesAddUpToTheWholeFrame) {
  const DrawnPage pages[] = {
      DrawTestPage(kTonePage, 1),        DrawTestPage(kNoisePage, 2),
      DrawTestPage(kTonePage, 1, 125),   DrawTestPage(kTonePage, 1500),
      DrawTestPage(kTonePage, 1500, 20), DrawTestPage(kTonePage, 1),
  };
  for (const Size& size : {Size{80, 24, 0, 0}, Size{100, 20, 0, 0}, Size{133, 41, 0, 0}}) {
    for (TermColours colours : kAllColours) {
      const FramePlace place = Place(size);
      SymbolScreen changes(place, colours, ShownAs::kCellsBoxed);
      Terminal shown(size.cols, size.rows);
      const DrawnPage* last = nullptr;
      for (const DrawnPage& page : pages) {
        std::string out;
        changes.Encode(page.frame.data(),
                       last ? ChangedFrameRows(last->frame.data(), page.frame.data()) : kAllRows,
                       page.texts, &out);
        last = &page;
        shown.Feed(out);
        SymbolScreen whole(place, colours, ShownAs::kCellsBoxed);
        Terminal expected(size.cols, size.rows);
        std::string all;
        whole.Encode(page.frame.data(), kAllRows, page.texts, &all);
        expected.Feed(all);
        for (int y = 0; y < size.rows; ++y) {
          for (int x = 0; x < size.cols; ++x) {
            ASSERT_EQ(shown.SubPixels(x, y), expected.SubPixels(x, y))
                << "cell " << x << "," << y << " at " << size.cols << "x" << size.rows;
          }
        }
        // An unchanged frame sends nothing.
        out.clear();
        changes.Encode(page.frame.data(), kNoRows, page.texts, &out);
        EXPECT_EQ(out, "");
      }
    }
  }
}

// The texts are terminal text in their places, past the frame's right edge
// too; where only a text changed, about that text is sent.
TEST(Symbols, TextsAreTerminalText) {
  const Size size = {100, 20, 0, 0};
  const FramePlace place = Place(size);
  ASSERT_LT(place.left + place.cols, size.cols);
  SymbolScreen screen(place, kColoursDirect, ShownAs::kCellsBoxed);
  Terminal terminal(size.cols, size.rows);
  DrawnPage page = DrawTestPage(kTonePage, 1);
  std::vector<FrameText> texts = page.texts;
  std::string out;
  screen.Encode(page.frame.data(), kAllRows, texts, &out);
  terminal.Feed(out);
  const std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
  for (const PlacedText& text : placed) {
    EXPECT_EQ(RowText(terminal, text.row).substr(static_cast<size_t>(text.col), text.text.size()),
              text.text);
    const Cell& first = terminal.At(text.col, text.row);
    EXPECT_EQ(first.fg, text.colour);
    EXPECT_EQ(first.bg, text.background);
  }

  // The status text gets shorter, the file name longer (past the edge), then
  // shorter again: nothing of the longer ones is left.
  for (const char* name : {"music/A-MUCH-LONGER-NAME-THAN-BEFORE.WAV", "x.wav"}) {
    const size_t longest =
        std::max(texts[0].text.size(), sizeof "File: " + std::strlen(name)) + texts[2].text.size();
    ASSERT_EQ(texts[0].text.substr(0, 6), U"File: ");
    ASSERT_EQ(texts[2].text.substr(0, 10), U" Position:");
    texts[0].text = FontCells(std::string("File: ") + name);
    texts[2].text = U" Position: 9/1000000, Sampling-level: 90";
    const int before = terminal.written;
    out.clear();
    screen.Encode(page.frame.data(), kNoRows, texts, &out);
    terminal.Feed(out);
    for (const PlacedText& text : PlaceFrameTexts(texts, place)) {
      const std::u32string row = RowText(terminal, text.row);
      EXPECT_EQ(row.substr(static_cast<size_t>(text.col), text.text.size()), text.text);
      const int end = text.col + static_cast<int>(text.text.size());
      for (int x = std::max(place.left + place.cols, end); x < size.cols; ++x) {
        EXPECT_EQ(terminal.SubPixels(x, text.row), std::vector<int>(4, kDefault))
            << "left over at column " << x << ": " << CellsText(row, ShownAs::kCellsBoxed);
      }
    }
    // Only the texts' characters and the blanks behind them are written, with
    // a few moves and colours.
    const int written = terminal.written - before;
    EXPECT_LE(written, static_cast<int>(longest));
    EXPECT_LT(out.size(), written + 100u);
  }
}

void Fill(std::vector<uint8_t>& frame, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) frame[y * kScreenWidth + x] = colour;
}

// Every cell of this frame is one block element in two of its colours: full
// cells, a one-pixel line along a cell's top and one down a cell's right
// side, a half, a quadrant, a cell of two bright colours.
std::vector<uint8_t> BlockFrame(int lineY) {
  std::vector<uint8_t> frame(kScreenWidth * kScreenHeight, 0);
  Fill(frame, 0, 16, 639, 31, 1);
  Fill(frame, 0, lineY, 639, lineY, 15);
  Fill(frame, 103, 64, 103, 127, 14);
  Fill(frame, 200, 200, 203, 207, 2);
  Fill(frame, 304, 304, 307, 307, 4);
  Fill(frame, 320, 240, 327, 243, 12);
  Fill(frame, 320, 244, 327, 247, 9);
  Fill(frame, 472, 400, 639, 407, 1);  // the bar under the text
  return frame;
}

// Through the terminal encoder, in cells of 8x8 pixels with ten columns either
// side of the frame: every quarter of a cell shows the most important colour
// of its 4x4 pixels (a one-pixel line its colour), and the text its letters;
// the next frames, of which only what changed is sent, show whole too: a line
// moved, and a block drawn in the text's cell row beside its bar.
TEST(Symbols, EveryQuarterCellShowsItsPixelsAndTheTextItsLetters) {
  const FramePlace place = FitFrame(kTermSymbols, {100, 60, 800, 480});
  ASSERT_EQ(place.left, 10);
  ASSERT_EQ(place.cols, 80);
  ASSERT_EQ(place.rows, 60);
  TermEncoder encoder;
  SetTermLayout(&encoder, kTermSymbols, kColoursDirect, place);
  const std::vector<FrameText> texts = {{600, 400, U"Hello world", 15, 1}};
  Terminal terminal(100, 60);
  for (const auto& [lineY, block] : {std::pair{40, false}, {47, false}, {47, true}}) {
    std::vector<uint8_t> frame = BlockFrame(lineY);
    if (block) Fill(frame, 100, 402, 107, 405, 4);
    std::string out;
    EncodeTermFrame(&encoder, frame.data(), texts, &out);
    terminal.Feed(out);
    const auto grid = SubPixelGrid(terminal, place);
    int differing = 0;
    for (int y = 0; y < 2 * place.rows; ++y) {
      for (int x = 0; x < 2 * place.cols; ++x) {
        if (y / 2 == 50 && x / 2 >= 75) continue;  // the text's cells
        int want = frame[4 * y * kScreenWidth + 4 * x];
        for (int row = 4 * y; row < 4 * y + 4; ++row) {
          for (int col = 4 * x; col < 4 * x + 4; ++col) {
            const uint8_t pixel = frame[row * kScreenWidth + col];
            if (ColourRank(pixel) > ColourRank(static_cast<uint8_t>(want))) want = pixel;
          }
        }
        const int got = grid[static_cast<size_t>(y)][static_cast<size_t>(x)];
        if (got != want && differing++ < 5) {
          ADD_FAILURE() << "sub-pixel " << x << "," << y << " with line " << lineY << ": shown "
                        << got << ", drawn " << want;
        }
      }
    }
    // The text inside the frame and past its right edge, white on the bar.
    const std::string shown = "Hello world";
    for (size_t i = 0; i < shown.size(); ++i) {
      const Cell& cell = terminal.At(85 + static_cast<int>(i), 50);
      EXPECT_EQ(cell.glyph, static_cast<char32_t>(shown[i])) << i;
      EXPECT_EQ(cell.fg, 15) << i;
      EXPECT_EQ(cell.bg, 1) << i;
    }
  }
  ReleaseTermLayout(&encoder);
}

// A file name in any language: the frame draws one cell per character, its
// own glyph for a letter of the European alphabets and the box for any other
// character, each stray byte and the controls that could reorder the bar,
// and clips the bar at 79 cells; the terminal writes the same cells, the
// letters as themselves where the locale is UTF-8, the box where its font
// has one, and '?' for what it cannot show.
TEST(Symbols, NamesInAnyLanguageShowTheSameCellsInTheFrameAndTheTerminal) {
  const std::string longName = "Ä" + std::string(150, 'b') + "Ω.wav";
  const struct {
    const char* name;
    std::string raw;
    std::u32string cells;
  } names[] = {
      {"German", "Aufnahme-äöü-Größe-ÄÖÜ.wav", U"Aufnahme-äöü-Größe-ÄÖÜ.wav"},
      {"French", "Élodie-Noël-garçon-cœur-Ÿ.wav", U"Élodie-Noël-garçon-cœur-Ÿ.wav"},
      {"Polish", "Łódź-źdźbło-żółć-Ą.wav", U"Łódź-źdźbło-żółć-Ą.wav"},
      {"Czech", "Dvořák-Špaček-ůň-ďť.wav", U"Dvořák-Špaček-ůň-ďť.wav"},
      {"Turkish", "İstanbul-ığdır-Şişli.wav", U"İstanbul-ığdır-Şişli.wav"},
      {"Nordic", "Åse-Øyvind-Ærø-Þór-ð.wav", U"Åse-Øyvind-Ærø-Þór-ð.wav"},
      {"Greek", "Ψάρια-ΐ-Ωδή-ς.wav", U"Ψάρια-ΐ-Ωδή-ς.wav"},
      {"Russian", "Ёлка-Щука-Юля-ъь.wav", U"Ёлка-Щука-Юля-ъь.wav"},
      {"Japanese", "Aufnahme-äöü-日本.wav", U"Aufnahme-äöü-□□.wav"},
      {"invalid bytes", "a\xc3(\xe4\xb8.\xff\xc0\x80", U"a□(□□.□□□"},
      {"bidi and format characters", "abc\u202Egnp\u200F\u00AD\u2066.wav", U"abc□gnp□□□.wav"},
      {"neighbours of the letters", "\u00D7\u00F7\u00A0\u0180\u0385\u0460", U"□□□□□□"},
      {"longer than the bar", longName, FontCells(longName)},
  };
  ASSERT_EQ(names[12].cells.size(), 156u);
  const Size size = {140, 30, 0, 0};
  const FramePlace place = Place(size);
  ASSERT_FALSE(place.textReadable);
  constexpr int kBarLeft = 5, kBarTop = 461, kBarCells = 79;
  for (const auto& name : names) {
    SCOPED_TRACE(name.name);
    AllocateScreen();
    FillRect(0, 460, 639, 479, 7);
    const std::string text = "File: " + name.raw;
    DrawText(kBarLeft, kBarTop, text, 4);
    const std::u32string cells = U"File: " + name.cells;
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_TRUE(cells[i] == kBoxCell || FontHasGlyph(cells[i])) << "cell " << i;
    }
    // The frame: each cell's glyph, as far as cells fit on the screen.
    int wrong = 0;
    for (size_t i = 0; i < std::min(cells.size(), size_t{kBarCells}); ++i) {
      const uint8_t* glyph = GlyphFor(cells[i]);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int shown =
              ScreenPixels()[(kBarTop + y) * kScreenWidth + kBarLeft + 8 * static_cast<int>(i) + x];
          wrong += shown != ((glyph[y] & (0x80 >> x)) ? 4 : 7);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    for (int x = kBarLeft + 8 * kBarCells; x < kScreenWidth; ++x) {
      for (int y = kBarTop; y < kBarTop + 8; ++y)
        ASSERT_EQ(ScreenPixels()[y * kScreenWidth + x], 7);
    }
    // The terminal, in either locale: the same cells, to the terminal's edge.
    const std::vector<uint8_t> frame(ScreenPixels(), ScreenPixels() + kScreenWidth * kScreenHeight);
    const TextRunView run = ScreenTextRunAt(0);
    const DisplayText shown = {run.x, run.y, run.colour, run.text, run.length};
    const std::vector<FrameText> texts = FrameTexts({frame.data(), &shown, 1, nullptr});
    const struct {
      const char* locale;
      bool boxed;  // the terminal's font has the box
    } terminals[] = {{"de_DE.UTF-8", true}, {"de_DE.UTF-8", false}, {"C", false}};
    for (const auto& [locale, boxed] : terminals) {
      SCOPED_TRACE(std::string(locale) + (boxed ? " with the box" : ""));
      const bool utf8 = Utf8Locale(nullptr, nullptr, locale);
      SymbolScreen screen(place, kColoursDirect, TextShownAs(utf8, boxed));
      Terminal terminal(size.cols, size.rows);
      std::string out;
      screen.Encode(frame.data(), kAllRows, texts, &out);
      terminal.Feed(out);
      const std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
      ASSERT_EQ(placed.size(), 1u);
      const size_t room = static_cast<size_t>(size.cols - placed[0].col);
      EXPECT_EQ(placed[0].text, cells.substr(0, room));
      for (size_t i = 0; i < std::min(cells.size(), room); ++i) {
        const bool asItself = cells[i] < 0x80 || (cells[i] == kBoxCell ? boxed : utf8);
        const char32_t want = asItself ? cells[i] : U'?';
        EXPECT_EQ(terminal.At(placed[0].col + static_cast<int>(i), placed[0].row).glyph, want)
            << "cell " << i;
      }
    }
  }
  FreeScreen();
}

}  // namespace
