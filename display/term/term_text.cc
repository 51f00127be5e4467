// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_text.h"

#include <algorithm>

namespace {

void AppendText(const PlacedText& text, TermColours colours, bool withBackground,
                std::string* out) {
  AppendCursorTo(out, text.col, text.row);
  out->append("\x1b[0;");
  out->append(SgrColour(text.colour, false, colours));
  if (withBackground) {
    out->push_back(';');
    out->append(SgrColour(text.background, true, colours));
  }
  out->push_back('m');
  out->append(text.text);
  out->append("\x1b[0m");
}

// Past the frame's right edge the texts are terminal text in every mode; what
// an earlier, longer text left there is erased first.
void AppendTextBeyondFrame(const PlacedText& text, const FramePlace& place, TermColours colours,
                           bool whole, std::string* out) {
  const int edge = place.left + place.cols;
  if (edge < place.screenCols) {
    AppendCursorTo(out, edge, text.row);
    out->append("\x1b[0m\x1b[K");
  }
  if (whole) {
    AppendText(text, colours, true, out);
    return;
  }
  const size_t inside = static_cast<size_t>(edge - text.col);
  if (text.text.size() <= inside) return;
  PlacedText tail = text;
  tail.col = edge;
  tail.text.erase(0, inside);
  AppendText(tail, colours, true, out);
}

}  // namespace

void AppendNumber(std::string* out, long value) {
  out->append(std::to_string(value));
}

void AppendCursorTo(std::string* out, int col, int row) {
  out->append("\x1b[");
  AppendNumber(out, row + 1);
  out->push_back(';');
  AppendNumber(out, col + 1);
  out->push_back('H');
}

void AppendFrameTexts(const std::vector<FrameText>& texts, const FramePlace& place,
                      TermColours colours, bool barsInImage, std::string* out) {
  if (place.textReadable) return;
  for (const PlacedText& text : PlaceFrameTexts(texts, place)) {
    AppendTextBeyondFrame(text, place, colours, !barsInImage, out);
    if (!barsInImage) continue;
    PlacedText inside = text;
    inside.text.resize(
        std::min(text.text.size(), static_cast<size_t>(place.left + place.cols - text.col)));
    AppendText(inside, colours, false, out);
  }
}
