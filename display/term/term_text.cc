// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
#include "display/term/term_text.h"

namespace {

void AppendText(const PlacedText& text, TermColours colours, std::string* out) {
  AppendCursorTo(out, text.col, text.row);
  out->append("\x1b[0;");
  out->append(SgrColour(text.colour, false, colours));
  out->push_back(';');
  out->append(SgrColour(text.background, true, colours));
  out->push_back('m');
  out->append(text.text);
  out->append("\x1b[0m");
}

// Past the frame's right edge the texts are terminal text in every mode; what
// an earlier, longer text left there is erased first.
void AppendTextBeyondFrame(const PlacedText& text, const FramePlace& place, TermColours colours,
                           std::string* out) {
  const int edge = place.left + place.cols;
  if (edge < place.screenCols) {
    AppendCursorTo(out, edge, text.row);
    out->append("\x1b[0m\x1b[K");
  }
  AppendText(text, colours, out);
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
                      TermColours colours, std::string* out) {
  if (place.textReadable) return;
  for (const PlacedText& text : PlaceFrameTexts(texts, place)) {
    AppendTextBeyondFrame(text, place, colours, out);
  }
}
