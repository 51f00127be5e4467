// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/symbols.h"

#include <algorithm>
#include <cstring>

#include "display/term/term_text.h"
#include "screen/framebuffer.h"
#include "screen/shown_text.h"
#include "screen/shrink.h"

namespace {

// A cell's look: the four sub-pixel colours (top left, top right, bottom
// left, bottom right, one nibble each); or a text cell with its colour and
// background (bits 0-7) and its character (from bit 8: every cell the font
// draws lies below U+10000); or the cleared screen's blank. Equal looks are
// equal on the screen.
constexpr uint32_t kTextLook = 1u << 24;
constexpr uint32_t kBlankLook = 1u << 25;
constexpr int kTextCharacterShift = 8;

// The terminal's colours after SGR 0.
constexpr uint8_t kDefaultColour = 16;

// The dotted marker sets two pixels of every four: a sub-pixel covering fewer
// than three frame columns could fall into a gap, and the line would come
// apart in dashes.
constexpr int kMinColumnsPerSubPixel = 3;

// The glyph of each set of foreground sub-pixels: bit 0 top left, 1 top right,
// 2 bottom left, 3 bottom right.
constexpr const char* kGlyphs[16] = {
    " ",      "\u2598", "\u259d", "\u2580", "\u2596", "\u258c", "\u259e", "\u259b",
    "\u2597", "\u259a", "\u2590", "\u259c", "\u2584", "\u2599", "\u259f", "\u2588",
};
constexpr unsigned kAllSubPixels = 15;

uint8_t Nibble(uint32_t look, int index) {
  return static_cast<uint8_t>((look >> (4 * index)) & 15);
}

bool Bright(uint8_t colour) {
  return colour >= 8 && colour < 16;
}

}  // namespace

SymbolScreen::SymbolScreen(const FramePlace& place, TermColours colours, ShownAs textShownAs)
    : place(place),
      colours(colours),
      textShownAs(textShownAs),
      quadrants(colours != kColours16),
      gridCols(std::max(place.screenCols - place.left, place.cols)) {
  const int width = 2 * place.cols;
  for (int x = 0; x < width; ++x) {
    int start = x * kScreenWidth / width;
    int end = std::max(start + 1, (x + 1) * kScreenWidth / width);
    if (end - start < kMinColumnsPerSubPixel) {
      end = std::min(start + kMinColumnsPerSubPixel, kScreenWidth);
      start = end - kMinColumnsPerSubPixel;
    }
    columnStart.push_back(start);
    columnEnd.push_back(end);
  }
  const int height = 2 * place.rows;
  for (int y = 0; y < height; ++y) {
    const int start = y * kScreenHeight / height;
    rowStart.push_back(start);
    rowEnd.push_back(std::max(start + 1, (y + 1) * kScreenHeight / height));
  }
  subPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  frameLooks.assign(static_cast<size_t>(gridCols) * static_cast<size_t>(place.rows), kBlankLook);
  looks = frameLooks;
  textRows.assign(static_cast<size_t>(place.rows), false);
  for (uint8_t colour = 0; colour < 16; ++colour) {
    // Equal ranks are told apart by colour number, so every cell decides the
    // same way.
    importance[colour] = ColourRank(colour) * 16 + colour;
    byImportance[colour] = colour;
    sgr[0][colour] = SgrColour(colour, false, colours);
    sgr[1][colour] = SgrColour(colour, true, colours);
  }
  std::sort(byImportance.begin(), byImportance.end(),
            [this](uint8_t a, uint8_t b) { return importance[a] > importance[b]; });
  for (int i = 0; i < 16; ++i) importanceOrder[byImportance[i]] = static_cast<uint8_t>(15 - i);
  Forget();
}

void SymbolScreen::Forget() {
  sent.assign(static_cast<size_t>(gridCols) * static_cast<size_t>(place.rows), kBlankLook);
  resend = true;
  termFg = termBg = kDefaultColour;
}

uint8_t SymbolScreen::MoreImportant(uint8_t a, uint8_t b) const {
  return importance[a] >= importance[b] ? a : b;
}

// One row of sub-pixels, each the most important colour among the frame
// pixels it covers: the rule ResampleFrame shrinks by, on the colours' places
// in order of importance, whose largest is the colour kept, which is cheaper.
void SymbolScreen::ShrinkRow(const uint8_t* frame, int y) {
  const int first = rowStart[static_cast<size_t>(y)];
  const int end = rowEnd[static_cast<size_t>(y)];
  const uint8_t* top = frame + static_cast<size_t>(first) * kScreenWidth;
  // Each column's largest place down the sub-pixel's rows. Most columns are
  // one colour all the way down (a sample's line ends in few of them): their
  // first row tells them, and only the others are looked at again.
  // In blocks of eight columns, which the compiler unrolls.
  static_assert(kScreenWidth % 8 == 0);
  uint8_t places[kScreenWidth];
  for (int col = 0; col < kScreenWidth; col += 8) {
    for (int i = col; i < col + 8; ++i) places[i] = importanceOrder[top[i] & 15];
  }
  uint8_t same[kScreenWidth];
  std::fill_n(same, kScreenWidth, 1);
  for (int row = first + 1; row < end; ++row) {
    const uint8_t* source = frame + static_cast<size_t>(row) * kScreenWidth;
    for (int col = 0; col < kScreenWidth; ++col) same[col] &= source[col] == top[col];
  }
  for (int col = 0; col < kScreenWidth; col += 8) {
    uint64_t eight = 0;
    std::memcpy(&eight, same + col, sizeof eight);
    if (eight == 0x0101010101010101u) continue;
    for (int i = col; i < col + 8; ++i) {
      for (int row = first + 1; !same[i] && row < end; ++row) {
        places[i] = std::max(
            places[i],
            importanceOrder
                [frame[static_cast<size_t>(row) * kScreenWidth + static_cast<size_t>(i)] & 15]);
      }
    }
  }
  // A sub-pixel covers at least three columns: every three columns in a row
  // make up any sub-pixel in a few steps.
  static_assert(kMinColumnsPerSubPixel == 3);
  uint8_t threes[kScreenWidth - 2];
  for (int col = 0; col < kScreenWidth - 2; ++col) {
    threes[col] = std::max({places[col], places[col + 1], places[col + 2]});
  }
  // Taken out of the members: a store through target could change them.
  const size_t width = columnStart.size();
  const int* starts = columnStart.data();
  const int* ends = columnEnd.data();
  uint8_t colourAt[16];
  for (int i = 0; i < 16; ++i) colourAt[i] = byImportance[15 - i];
  uint8_t* target = subPixels.data() + static_cast<size_t>(y) * width;
  for (size_t x = 0; x < width; ++x) {
    const int last = ends[x] - 3;
    uint8_t largest = threes[last];
    for (int col = starts[x]; col < last; col += 3) largest = std::max(largest, threes[col]);
    target[x] = colourAt[largest];
  }
}

// A cell keeps its two most important colours; its other sub-pixels take the
// less important of them, so that no line grows thicker. With half blocks
// only, the cell is split the way that changes the fewest sub-pixels, top and
// bottom first (the lines are horizontal).
uint32_t SymbolScreen::CellLook(int col, int row) const {
  const size_t width = 2 * static_cast<size_t>(place.cols);
  const uint8_t* top = subPixels.data() + 2 * static_cast<size_t>(row) * width + 2 * col;
  uint8_t pixels[4] = {top[0], top[1], top[width], top[width + 1]};
  uint8_t first = pixels[0];
  for (uint8_t pixel : pixels) first = MoreImportant(first, pixel);
  int second = -1;
  for (uint8_t pixel : pixels) {
    if (pixel != first &&
        (second < 0 || MoreImportant(pixel, static_cast<uint8_t>(second)) == pixel)) {
      second = pixel;
    }
  }
  for (uint8_t& pixel : pixels) {
    if (pixel != first) pixel = static_cast<uint8_t>(second);
  }
  if (!quadrants && second >= 0) {
    const uint8_t upper = MoreImportant(pixels[0], pixels[1]);
    const uint8_t lower = MoreImportant(pixels[2], pixels[3]);
    const uint8_t left = MoreImportant(pixels[0], pixels[2]);
    const uint8_t right = MoreImportant(pixels[1], pixels[3]);
    const uint8_t splits[3][4] = {
        {upper, upper, lower, lower}, {left, right, left, right}, {first, first, first, first}};
    int bestChanged = 5;
    const uint8_t* best = splits[0];
    for (const uint8_t* split : splits) {
      int changed = 0;
      for (int i = 0; i < 4; ++i) changed += split[i] != pixels[i];
      if (changed < bestChanged) {
        bestChanged = changed;
        best = split;
      }
    }
    std::memcpy(pixels, best, sizeof pixels);
  }
  return pixels[0] | pixels[1] << 4 | pixels[2] << 8 | pixels[3] << 12;
}

void SymbolScreen::AppendCursorTo(int col, int row, std::string* out) {
  if (row == cursorRow && col == cursorCol) return;
  if (row == cursorRow && cursorCol >= 0 && col > cursorCol) {
    out->append("\x1b[");
    if (col - cursorCol > 1) AppendNumber(out, col - cursorCol);
    out->push_back('C');
  } else {
    out->append("\x1b[");
    AppendNumber(out, row + 1);
    out->push_back(';');
    AppendNumber(out, col + 1);
    out->push_back('H');
  }
  cursorCol = col;
  cursorRow = row;
}

void SymbolScreen::AppendColours(uint8_t fg, uint8_t bg, std::string* out) {
  if (fg == termFg && bg == termBg) return;
  out->append("\x1b[");
  // With 16 colours a bright foreground is bold, which only a reset ends.
  if (colours == kColours16 && Bright(termFg) && !Bright(fg)) {
    out->append("0;");
    termFg = termBg = kDefaultColour;
  }
  if (fg != termFg) out->append(sgr[0][fg]);
  if (fg != termFg && bg != termBg) out->push_back(';');
  if (bg != termBg) out->append(sgr[1][bg]);
  out->push_back('m');
  termFg = fg;
  termBg = bg;
}

void SymbolScreen::AppendCell(uint32_t look, std::string* out) {
  if (look == kBlankLook) {
    if (termFg != kDefaultColour || termBg != kDefaultColour) out->append("\x1b[0m");
    termFg = termBg = kDefaultColour;
    out->push_back(' ');
    return;
  }
  if (look & kTextLook) {
    AppendColours(Nibble(look, 0), Nibble(look, 1), out);
    // The same as the texts past the frame's edge get: a name's bytes never
    // reach the terminal raw.
    const char32_t character = (look & ~kTextLook) >> kTextCharacterShift;
    out->append(CellsText(std::u32string_view(&character, 1), textShownAs));
    return;
  }
  const uint8_t first = Nibble(look, 0);
  unsigned mask = 0;
  uint8_t other = first;
  for (int i = 0; i < 4; ++i) {
    if (Nibble(look, i) == first) {
      mask |= 1u << i;
    } else {
      other = Nibble(look, i);
    }
  }
  // Of the two ways to draw the cell (a glyph or its inverse with the colours
  // swapped) the one that changes fewer colours wins. The Linux console shows
  // no bright background, so with 16 colours bright ones stay in front.
  auto cost = [this](uint8_t fg, uint8_t bg, bool background) {
    return (fg != termFg) + (bg != termBg) +
           (colours == kColours16 && background && Bright(bg) ? 4 : 0);
  };
  if (mask == kAllSubPixels) {
    // A cell of one colour is a space on that background: a font's full block
    // may leave a seam of the other colour at its edges. Where bright
    // backgrounds are not shown it is a full block, with the colour unseen
    // behind it left as it is.
    if (colours == kColours16 && Bright(first)) {
      AppendColours(first, termBg, out);
      out->append(kGlyphs[kAllSubPixels]);
    } else {
      AppendColours(termFg, first, out);
      out->push_back(' ');
    }
    return;
  }
  if (cost(other, first, true) < cost(first, other, true)) {
    AppendColours(other, first, out);
    out->append(kGlyphs[~mask & kAllSubPixels]);
  } else {
    AppendColours(first, other, out);
    out->append(kGlyphs[mask]);
  }
}

void SymbolScreen::Encode(const uint8_t* frame, const std::vector<bool>& changedFrameRows,
                          const std::vector<FrameText>& texts, std::string* out) {
  // Only the cell rows whose part of the frame changed are made again: a
  // change of text alone leaves the frame as it was (its glyphs are wiped
  // under terminal text), a page leaves the bars. A frame row may feed two
  // cell rows on a terminal with more cell rows than half the frame's.
  std::vector<bool> changed(static_cast<size_t>(place.rows), !made);
  for (int row = 0; row < place.rows && made; ++row) {
    for (int y = rowStart[2 * static_cast<size_t>(row)];
         y < rowEnd[2 * static_cast<size_t>(row) + 1] && !changed[static_cast<size_t>(row)]; ++y) {
      changed[static_cast<size_t>(row)] = changedFrameRows[static_cast<size_t>(y)];
    }
  }
  made = true;
  for (int row = 0; row < place.rows; ++row) {
    if (!changed[static_cast<size_t>(row)]) continue;
    ShrinkRow(frame, 2 * row);
    ShrinkRow(frame, 2 * row + 1);
    // Most cells are one colour, which needs no choosing.
    const size_t width = 2 * static_cast<size_t>(place.cols);
    const uint8_t* upper = subPixels.data() + 2 * static_cast<size_t>(row) * width;
    const uint8_t* lower = upper + width;
    for (int col = 0; col < place.cols; ++col) {
      const size_t left = 2 * static_cast<size_t>(col);
      const uint8_t pixel = upper[left];
      const bool plain =
          upper[left + 1] == pixel && lower[left] == pixel && lower[left + 1] == pixel;
      frameLooks[static_cast<size_t>(row) * static_cast<size_t>(gridCols) +
                 static_cast<size_t>(col)] = plain ? pixel * 0x1111u : CellLook(col, row);
    }
  }
  // Only a row that changed, or holds a text now or held one before, can
  // differ from what was sent; after Forget every row does.
  std::vector<bool> redo(static_cast<size_t>(place.rows), resend);
  for (int row = 0; row < place.rows; ++row) {
    redo[static_cast<size_t>(row)] = redo[static_cast<size_t>(row)] ||
                                     changed[static_cast<size_t>(row)] ||
                                     textRows[static_cast<size_t>(row)];
  }
  const std::vector<PlacedText> placed = PlaceFrameTexts(texts, place);
  textRows.assign(static_cast<size_t>(place.rows), false);
  for (const PlacedText& text : placed) {
    const int row = text.row - place.top;
    if (row < 0 || row >= place.rows) continue;
    textRows[static_cast<size_t>(row)] = true;
    redo[static_cast<size_t>(row)] = true;
  }
  resend = false;
  const size_t width = static_cast<size_t>(gridCols);
  for (int row = 0; row < place.rows; ++row) {
    if (!redo[static_cast<size_t>(row)]) continue;
    std::copy_n(frameLooks.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row) * width),
                width, looks.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row) * width));
  }
  for (const PlacedText& text : placed) {
    const int row = text.row - place.top;
    if (row < 0 || row >= place.rows) continue;
    for (size_t i = 0; i < text.text.size(); ++i) {
      const int col = text.col - place.left + static_cast<int>(i);
      if (col < 0 || col >= gridCols) continue;
      const uint32_t character = text.text[i] & 0xFFFFu;
      looks[static_cast<size_t>(row) * width + static_cast<size_t>(col)] =
          kTextLook | character << kTextCharacterShift | (text.background & 15u) << 4 |
          (text.colour & 15u);
    }
  }

  // The cursor may have been moved since the last frame.
  cursorCol = cursorRow = -1;
  const size_t before = out->size();
  for (int row = 0; row < place.rows; ++row) {
    if (!redo[static_cast<size_t>(row)]) continue;
    for (int col = 0; col < gridCols; ++col) {
      const size_t index =
          static_cast<size_t>(row) * static_cast<size_t>(gridCols) + static_cast<size_t>(col);
      if (looks[index] == sent[index]) continue;
      AppendCursorTo(place.left + col, place.top + row, out);
      AppendCell(looks[index], out);
      sent[index] = looks[index];
      // At the terminal's last column the cursor waits to wrap: its place is
      // not known.
      cursorCol = cursorCol + 1 < place.screenCols ? cursorCol + 1 : -1;
    }
  }
  if (out->size() != before && (termFg != kDefaultColour || termBg != kDefaultColour)) {
    out->append("\x1b[0m");
    termFg = termBg = kDefaultColour;
  }
}
